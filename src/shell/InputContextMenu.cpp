#include "InputContextMenu.h"

#include "host/HostServices.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

InputMenuState inputMenuState(const QString& selectedText, const std::optional<QString>& clipboardText)
{
    InputMenuState state;
    const bool selection = !selectedText.isEmpty();
    state.cut = selection;
    state.copy = selection;
    state.remove = selection;
    state.paste = clipboardText.has_value();
    state.undo = true;
    return state;
}

namespace {

// The few edit operations the menu needs, over the three kinds of text box.
struct TextBoxOps {
    std::function<QString()> selected;
    std::function<void(const QString&)> replaceSelection;
    std::function<void()> undo;
};

template <typename Edit>
TextBoxOps textEditOps(Edit* edit)
{
    QPointer<Edit> e(edit);
    return TextBoxOps{
        [e] {
            return e ? e->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
                     : QString();
        },
        [e](const QString& text) {
            if (!e)
                return;
            QTextCursor cursor = e->textCursor();
            cursor.insertText(text);
            e->setTextCursor(cursor);
        },
        [e] {
            if (e)
                e->undo();
        },
    };
}

TextBoxOps lineEditOps(QLineEdit* edit)
{
    QPointer<QLineEdit> e(edit);
    return TextBoxOps{
        [e] { return e ? e->selectedText() : QString(); },
        [e](const QString& text) {
            if (e)
                e->insert(text);
        },
        [e] {
            if (e)
                e->undo();
        },
    };
}

std::optional<TextBoxOps> opsFor(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return lineEditOps(line);
    if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
        return lineEditOps(combo->lineEdit());
    if (auto* text = qobject_cast<QTextEdit*>(box))
        return textEditOps(text);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        return textEditOps(plain);
    return std::nullopt;
}

void showMenu(QWidget* box, HostServices* host, const QPoint& localPos)
{
    const auto ops = opsFor(box);
    if (!ops)
        return;
    const QString selected = ops->selected();
    const std::optional<QString> clip = host->readClipboardText();
    const InputMenuState state = inputMenuState(selected, clip);

    auto* menu = new QMenu(box);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> target(box);

    QAction* cut = menu->addAction(QStringLiteral("剪切"), [=] {
        host->writeClipboardText(selected);
        ops->replaceSelection(QString());
        if (target)
            target->setFocus();
    });
    QAction* copy = menu->addAction(QStringLiteral("复制"), [=] {
        if (target)
            target->setFocus();
        host->writeClipboardText(selected);
    });
    QAction* paste = menu->addAction(QStringLiteral("粘贴"), [=] {
        if (clip && !clip->isEmpty())
            ops->replaceSelection(*clip);
    });
    QAction* remove = menu->addAction(QStringLiteral("删除"), [=] { ops->replaceSelection(QString()); });
    QAction* undo = menu->addAction(QStringLiteral("撤销"), [=] { ops->undo(); });
    cut->setEnabled(state.cut);
    copy->setEnabled(state.copy);
    paste->setEnabled(state.paste);
    remove->setEnabled(state.remove);
    undo->setEnabled(state.undo);
    menu->setObjectName(QStringLiteral("inputContextMenu"));
    menu->popup(box->mapToGlobal(localPos));
}

} // namespace

void installInputContextMenu(QWidget* textBox, HostServices* host)
{
    if (!textBox || !host)
        return;
    // The menu belongs on the edit field itself, which receives the right-click.
    if (auto* combo = qobject_cast<QComboBox*>(textBox); combo && combo->lineEdit())
        textBox = combo->lineEdit();
    textBox->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(textBox, &QWidget::customContextMenuRequested, textBox,
                     [textBox, host](const QPoint& pos) { showMenu(textBox, host, pos); });
}
