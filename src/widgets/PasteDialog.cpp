#include "PasteDialog.h"
#include "shell/ButtonLook.h"

#include "shell/InputContextMenu.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QPlainTextDocumentLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The box inserts pasted text as plain text directly. The default path builds
// a document fragment first, which for a paste of a whole sheet (10 million
// characters) freezes the dialog more than twice as long; the text and the
// undo step come out the same.
class PasteBox final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        if (source && source->hasText())
            insertPlainText(source->text());
        else
            QPlainTextEdit::insertFromMimeData(source);
    }
};

} // namespace

PasteDialog::PasteDialog(HostServices* host, QWidget* parent)
    : QDialog(parent)
    , m_box(new PasteBox(this))
    , m_ok(new QPushButton(QStringLiteral("确定"), this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setWindowTitle(QStringLiteral("放入表格数据"));
    setModal(true);
    m_box->setPlaceholderText(
        QStringLiteral("直接将Excel表格内的数据框选后复制粘贴进此文本框（注意第一行必须是列标题）"));
    // Spreadsheet rows must stay one per line to be read back as rows.
    m_box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Seven lines of the text as laid out: Chinese lines come from a fallback
    // font taller than the box's own font metrics say.
    QTextDocument sample;
    sample.setDefaultFont(m_box->font());
    sample.setDocumentMargin(m_box->document()->documentMargin());
    sample.setPlainText(QStringLiteral("姓名Ag\n姓名Ag\n姓名Ag\n姓名Ag\n姓名Ag\n姓名Ag\n姓名Ag"));
    auto* layout = new QPlainTextDocumentLayout(&sample);
    sample.setDocumentLayout(layout);
    qreal height = 0;
    for (QTextBlock block = sample.begin(); block.isValid(); block = block.next())
        height += layout->blockBoundingRect(block).height();
    const QMargins margins = m_box->contentsMargins();
    m_box->setFixedHeight(int(std::ceil(height + 2 * sample.documentMargin())) + 2 * m_box->frameWidth()
                          + margins.top() + margins.bottom());
    m_box->setMinimumWidth(520);
    installInputContextMenu(m_box, host);

    m_ok->setObjectName(QStringLiteral("PasteOk"));
    markPrimary(m_ok);
    // 确定 is the default: Enter on it (or where no button has the focus
    // and the box does not take Enter) confirms; Enter on 取消 cancels;
    // Escape cancels.
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_cancel->setAutoDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // A tab typed into the box would only add an empty cell (or, after the
    // last line, a row of them): Tab moves on to the buttons, left to right
    // as they stand (取消, then 确定); Ctrl+Enter confirms.
    m_box->setTabChangesFocus(true);
    setTabOrder(m_box, m_cancel);
    setTabOrder(m_cancel, m_ok);
    m_box->installEventFilter(this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_box);
    column->addLayout(buttons);
}

bool PasteDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers().testFlag(Qt::ControlModifier)) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PasteDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Opened, the box takes the focus: Ctrl+V pastes into it at once.
    m_box->setFocus(Qt::OtherFocusReason);
}

QString PasteDialog::text() const
{
    // The document's own text: toPlainText() would turn non-breaking spaces
    // into spaces and a line separator (U+2028) inside a cell into a line
    // break. Only the breaks between the box's lines become "\n".
    QString text = m_box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void PasteDialog::setText(const QString& text)
{
    m_box->setPlainText(text);
}
