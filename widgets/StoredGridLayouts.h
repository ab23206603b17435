#pragma once
// Restores and saves the layouts of a window's grids: per user and company of the window session
// when users are managed, else in the user hive (the key is the window's object name and the
// grid's). Errors are shown and never stop the window.
#include <QList>
#include <QPointer>
#include <memory>

namespace platform {
class Registry;
}

class TContextoSesion;

namespace widgets {

class GridView;
class TDmUsuarioConfiguracion;

class StoredGridLayouts {
public:
    StoredGridLayouts();
    ~StoredGridLayouts();

    void restore(const QList<GridView*>& grids);
    // The same for a window given its session (the window session otherwise).
    void restore(const QList<GridView*>& grids, TContextoSesion* session);
    // Saves the grids restored before (nothing when none was).
    void save();
    bool restored() const { return restored_; }

private:
    QList<QPointer<GridView>> grids_;
    std::unique_ptr<TDmUsuarioConfiguracion> perUser_;
    std::unique_ptr<platform::Registry> hive_;
    bool restored_ = false;
};

} // namespace widgets
