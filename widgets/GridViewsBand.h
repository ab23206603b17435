#pragma once
// The "Vistas:" band of a list window: the user's named views of one grid in the current company
// (USUARIOGRIDVIEW rows of the user, company and the grid's storage name), chosen in a combo and
// created, modified and deleted with three buttons. Hidden while nobody is logged in.
#include <QWidget>
#include <functional>

class QComboBox;
class QToolButton;
class TContextoSesion;

namespace widgets {

class GridView;

class GridViewsBand : public QWidget {
    Q_OBJECT
public:
    // `storageName` is the grid's; `session` (not owned) gives the user, company and connection.
    GridViewsBand(GridView* grid, const QString& storageName, TContextoSesion* session, QWidget* parent = nullptr);

    QComboBox* const combo;          // "cbVistas": code 0 (no view) first, then the views by name
    QToolButton* const crear;        // "Crear nueva vista"
    QToolButton* const modificar;    // "Modificar vista seleccionada"
    QToolButton* const eliminar;     // "Eliminar vista seleccionada"

    QString storageName() const { return storageName_; }
    // Code of the chosen view; 0 when none is.
    int currentView() const;
    // Chooses the view of that code in the combo (0: none) without loading it.
    void setCurrentView(int code);

    // Lists the user's views again, keeping the chosen one when it is still there.
    void reload();
    // Loads the chosen view into the grid (none chosen: back to the grid's standing layout).
    void loadChosen();
    // Stores the grid as a new view, asking its name; the new view is then the chosen one.
    void createView();
    // Stores the grid over the chosen view; nothing while none is chosen.
    void modifyChosen();
    // Deletes the chosen view; nothing while none is chosen.
    void deleteChosen();

    // Run before a view is loaded or stored (the window gives its grid its storage).
    std::function<void()> prepare;
    // Views are loaded and stored only while this holds (unset: always), e.g. while the grid
    // shows the records the views were made for.
    std::function<bool()> gridReady;

private:
    bool ready() const;
    GridView* grid_;
    QString storageName_;
    TContextoSesion* session_;
};

} // namespace widgets
