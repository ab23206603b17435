#pragma once
// The filter bar of a list window: rows of named panels the user sizes by dragging the handles
// between them. The left edge and width of each panel are kept per user and company of the
// window's session when users are managed (stored like the grid layouts, under the window's
// name + ".Paneles"), else in the user hive beside the window's placement (KeyInicial\<window>,
// values "<panel>.Left" and "<panel>.Width").
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QSplitter;
class TContextoSesion;

namespace widgets {

class FilterPanels : public QWidget {
    Q_OBJECT
public:
    explicit FilterPanels(QWidget* parent = nullptr);
    ~FilterPanels() override;

    // Adds a panel (named by its object name) at the end of row `row`, a new row when `row` is
    // the number of rows. The last panel of a row with a stretch takes the room left over.
    void addPanel(int row, QWidget* panel, int stretch = 0);
    int rowCount() const { return rows_.size(); }
    QSplitter* row(int i) const { return rows_.value(i); }

    struct Placement {
        int left = 0;
        int width = 0;
        bool operator==(const Placement&) const = default;
    };
    // The place of each shown panel, by name, in its row's coordinates.
    QMap<QString, Placement> placements() const;
    // Puts the panels of each row in the order of their left edges and gives them their widths;
    // panels not named keep theirs, names of no panel are ignored.
    void applyPlacements(const QMap<QString, Placement>& places);

    // Reads the stored places for the window named `window` and applies them; `session` decides
    // between the user's rows and the user hive (null: the hive). Errors are shown and never
    // stop the window.
    void restore(TContextoSesion* session, const QString& window);
    // Stores the places where restore read them (nothing before a restore). Panels hidden now
    // keep what was stored for them.
    void save();
    bool restored() const { return restored_; }

    // The stored form: JSON object name -> [left, width].
    static QByteArray toBytes(const QMap<QString, Placement>& places);
    static QMap<QString, Placement> fromBytes(const QByteArray& bytes);

private:
    QList<QSplitter*> rows_;
    TContextoSesion* session_ = nullptr;
    QString window_;
    bool restored_ = false;
    QMap<QString, Placement> stored_;
};

} // namespace widgets
