#pragma once

// "表格预览": the workbook preview over the whole window, 40 pixels in from its
// edges, on a dimmed mask. No buttons at its foot; it closes with its close
// mark, a click on the mask outside it, or Esc. While open it follows the
// bytes it is given.

#include <QByteArray>
#include <QWidget>

#include <optional>

class GridView;
class QToolButton;

class WorkbookGridDialog final : public QWidget {
    Q_OBJECT
public:
    // Lies over `window` (the top-level window of the page).
    explicit WorkbookGridDialog(QWidget* window);

    // Shows the dialog and builds its content from the bytes.
    void open(const std::optional<QByteArray>& bytes);
    // New output while open: the preview follows it.
    void setBytes(const std::optional<QByteArray>& bytes);
    bool isOpen() const { return isVisible(); }

    GridView* grid() const { return m_grid; }
    QWidget* panel() const { return m_panel; }
    QToolButton* closeButton() const { return m_close; }

public slots:
    void close();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* m_panel;
    GridView* m_grid;
    QToolButton* m_close;
};
