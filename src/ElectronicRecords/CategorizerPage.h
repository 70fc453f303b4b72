#pragma once

#include "CategorizerLogic.h"
#include "RefreshTimer.h"

#include "host/HostServices.h"
#include "shell/PageContext.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>

class QComboBox;
class QCompleter;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QueryBox;
class RecordImageView;

// "档案归类": files the images waiting in the drop folder into the library as
// electronic-records/{owner}/{type}/{file name}.{extension}, or deletes them.
// Follows the drop folder through "file-change-event", refreshing once the
// events have been quiet for 500 ms.
class CategorizerPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuietMs = 500;
    static constexpr int kMinPanelWidth = 200;

    // `timer` drives the debounce; the real one when none is given.
    explicit CategorizerPage(const PageContext& context, std::unique_ptr<RefreshTimer> timer = nullptr,
                             QWidget* parent = nullptr);
    ~CategorizerPage() override;

    const QStringList& pending() const { return m_pending; }
    const QString& selection() const { return m_selection; }
    int refreshCount() const { return m_refreshCount; }
    int panelWidth() const;
    bool isPreviewLoading() const;
    const QList<OwnerSuggestion>& owners() const { return m_owners; }

    void refreshPending();
    void select(const QString& name);
    void reloadPreview();
    // "确定" and "删除".
    void submit();
    void deleteSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildUi();
    void loadOwners();
    void updateState();
    void fillTypes(const QStringList& types);
    QString chosenType() const;
    void moveSelected(const QString& name, const QString& target);
    void setPanelWidth(int width);
    void fitPanel();

    PageContext m_context;
    std::unique_ptr<RefreshTimer> m_timer;
    HostServices::Unlisten m_unlisten;

    QStringList m_pending;
    QString m_selection;
    QList<OwnerSuggestion> m_owners;
    int m_refreshCount = 0;
    quint64 m_loadToken = 0;
    bool m_loading = false;
    bool m_dragging = false;
    int m_panelWidth = 400; // as the user set it; shown narrower in a narrow window

    QLabel* m_countLabel = nullptr;
    QComboBox* m_pendingBox = nullptr;
    RecordImageView* m_preview = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QFrame* m_panel = nullptr;
    QWidget* m_handle = nullptr;
    QLineEdit* m_filename = nullptr;
    QueryBox* m_owner = nullptr;
    QComboBox* m_type = nullptr;
    QLabel* m_filenameError = nullptr;
    QLabel* m_ownerError = nullptr;
    QLabel* m_typeError = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_submitButton = nullptr;
};

QWidget* createCategorizerPage(const PageContext& context);
