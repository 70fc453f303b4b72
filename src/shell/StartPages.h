#pragma once

#include <QWidget>

// The welcome page "/".
class WelcomePage final : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class QLabel* m_picture = nullptr;
    int m_pictureWidth = 0;
};

// Shown for a route whose page is not built yet: just its title.
class PlaceholderPage final : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};

// Shown in place of the whole UI for a path without a page (404) or an error
// that stopped the UI while it started.
class ErrorPage final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorPage(QWidget* parent = nullptr);
    void setError(int statusCode, const QString& message);

signals:
    void backHomeRequested();

private:
    class QLabel* m_code;
    class QLabel* m_title;
};
