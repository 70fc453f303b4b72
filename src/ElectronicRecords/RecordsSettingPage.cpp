#include "RecordsSettingPage.h"
#include "shell/ButtonLook.h"

#include "RecordsStorage.h"

#include "files/EngineErrorText.h"
#include "host/HostServices.h"
#include "shell/Feedback.h"
#include "shell/InputContextMenu.h"
#include "shell/Stores.h"
#include "widgets/FlowLayout.h"
#include "widgets/PageShortcuts.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTagLimit = 20;

} // namespace

RecordsSettingPage::RecordsSettingPage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* heading = new QLabel(QStringLiteral("档案类型"), this);
    heading->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(heading);

    m_tagArea = new QWidget(this);
    m_tagArea->setObjectName(QStringLiteral("TagArea"));
    m_flow = new FlowLayout(m_tagArea, 8, 8);
    layout->addWidget(m_tagArea);

    m_addTag = new QPushButton(QStringLiteral("+ 新类型"), m_tagArea);
    m_addTag->setObjectName(QStringLiteral("AddTag"));
    m_addTag->setFlat(true);
    connect(m_addTag, &QPushButton::clicked, this, &RecordsSettingPage::openAddBox);

    m_addBox = new QLineEdit(m_tagArea);
    m_addBox->setObjectName(QStringLiteral("AddTagBox"));
    m_addBox->setFixedWidth(78);
    m_addBox->hide();
    installInputContextMenu(m_addBox, m_context.host);
    // Enter and focus loss both end the editing. Not editingFinished: Qt 6.4
    // sends that on a focus loss only after the text was edited, which would
    // leave an untouched box open.
    connect(m_addBox, &QLineEdit::returnPressed, this, &RecordsSettingPage::closeAddBox);
    m_addBox->installEventFilter(this);

    auto* row = new QHBoxLayout;
    row->addStretch();
    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    bindButtonShortcut(this, QKeySequence::Save, m_saveButton);
    m_saveButton->setObjectName(QStringLiteral("SaveButton"));
    markPrimary(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &RecordsSettingPage::save);
    row->addWidget(m_saveButton);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();

    load();
}

bool RecordsSettingPage::eventFilter(QObject* watched, QEvent* event)
{
    // The box's own right-click menu takes the focus only for a moment.
    if (watched == m_addBox && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        closeAddBox();
    return QWidget::eventFilter(watched, event);
}

QString RecordsSettingPage::tagText(const QString& name)
{
    const QList<uint> chars = name.toUcs4();
    if (chars.size() <= kTagLimit)
        return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), kTagLimit)
        + QStringLiteral("...");
}

void RecordsSettingPage::load()
{
    m_saveButton->setEnabled(false);
    // A file that cannot be understood is set aside and replaced by the default.
    m_tags = AppStore::readConfigTypes(*m_context.host).value_or(QStringList{QStringLiteral("默认")});
    rebuildTags();
    m_saveButton->setEnabled(true);
}

void RecordsSettingPage::rebuildTags()
{
    // Take the add tag and box out, drop the old tags, then lay everything out again.
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        QWidget* w = item->widget();
        delete item;
        if (w && w != m_addTag && w != m_addBox) {
            // The close mark that asked for this may still be in its click handler.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
    }
    for (const QString& name : std::as_const(m_tags)) {
        auto* tag = new QWidget(m_tagArea);
        tag->setObjectName(QStringLiteral("RecordTag"));
        auto* row = new QHBoxLayout(tag);
        row->setContentsMargins(7, 2, 4, 2);
        row->setSpacing(4);
        auto* label = new QLabel(tagText(name), tag);
        label->setObjectName(QStringLiteral("RecordTagText"));
        if (label->text() != name)
            tag->setToolTip(name);
        auto* close = new QToolButton(tag);
        close->setObjectName(QStringLiteral("RecordTagClose"));
        close->setText(QStringLiteral("×"));
        close->setAutoRaise(true);
        close->setToolTip(QString());
        connect(close, &QToolButton::clicked, this, [this, name] { removeTag(name); });
        row->addWidget(label);
        row->addWidget(close);
        tag->setProperty("typeName", name);
        m_flow->addWidget(tag);
    }
    m_flow->addWidget(m_addTag);
    m_flow->addWidget(m_addBox);
    m_addTag->setVisible(!m_addOpen);
    m_addBox->setVisible(m_addOpen);
    // Tab goes along the tags as they stand, then to the add button and 保存.
    // The new tags' marks come last in the focus chain, where Qt 6.4 does not
    // move a widget after them: they are moved in behind the add box first.
    QList<QWidget*> stops;
    for (int i = 0; i < m_flow->count(); ++i) {
        QWidget* item = m_flow->itemAt(i)->widget();
        if (item && item != m_addTag && item != m_addBox)
            if (auto* close = item->findChild<QToolButton*>()) {
                setTabOrder(m_addBox, close);
                stops.append(close);
            }
    }
    stops << m_addTag << m_addBox << m_saveButton;
    for (int i = 1; i < stops.size(); ++i)
        setTabOrder(stops[i - 1], stops[i]);
}

void RecordsSettingPage::removeTag(const QString& name)
{
    m_tags.removeAll(name);
    rebuildTags();
}

bool RecordsSettingPage::addTag(const QString& text)
{
    if (text.isEmpty() || m_tags.contains(text))
        return false;
    m_tags.append(text);
    rebuildTags();
    return true;
}

void RecordsSettingPage::openAddBox()
{
    m_addOpen = true;
    m_addTag->hide();
    m_addBox->clear();
    m_addBox->show();
    m_addBox->setFocus();
}

void RecordsSettingPage::closeAddBox()
{
    if (!m_addOpen)
        return; // the focus loss that follows closing after Enter
    m_addOpen = false;
    const QString text = m_addBox->text();
    m_addBox->clear();
    m_addBox->hide();
    m_addTag->show();
    addTag(text);
}

void RecordsSettingPage::save()
{
    m_saveButton->setEnabled(false);
    ooxml::EngineError error;
    const bool ok = m_context.host->writeFile(AppStore::configPath(), AppStore::configFromTypes(m_tags),
                                              false, &error);
    m_saveButton->setEnabled(true);
    if (!ok) {
        m_context.feedback->toast(ToastKind::Error, QStringLiteral("保存失败：") + engineErrorText(error));
        return;
    }
    // Not awaited: the categorizer's choices follow when it is done.
    m_context.app->reloadScanImageTypies();
    m_context.feedback->toast(ToastKind::Success, QStringLiteral("保存成功"));
}

QWidget* createRecordsSettingPage(const PageContext& context)
{
    return new RecordsSettingPage(context);
}
