#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>

class QLabel;
class QScrollArea;
class BusyOverlay;

// A picture scaled to the widget's width, with a spinner ("加载中...") while it
// loads. Hovering a shown picture says "预览"; clicking it asks for the
// enlarged view.
class RecordImageView final : public QWidget {
    Q_OBJECT
public:
    explicit RecordImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    void setLoading(bool loading);
    bool isLoading() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    BusyOverlay* m_spinner;
    QLabel* m_hint;
};

// The enlarged view of a picture: zoom in and out, rotate both ways, reset.
// It fits the screen and opens with the picture fitted to it; "还原" fits again.
class ImageViewerDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ImageViewerDialog(const QImage& image, QWidget* parent = nullptr);

    double zoom() const { return m_zoom; }
    int rotation() const { return m_rotation; }
    void zoomBy(double factor);
    void rotateBy(int degrees);
    void reset();
    // The zoom at which the whole picture fits the dialog (at most 1).
    double fittedZoom() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    QImage m_image;
    QLabel* m_picture;
    QScrollArea* m_scroll = nullptr;
    bool m_fitted = false;
    double m_zoom = 1.0;
    int m_rotation = 0;
};
