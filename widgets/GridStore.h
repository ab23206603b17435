#pragma once
// Where users' grid layouts and named views live: the USUARIOGRIDCONFIG and USUARIOGRIDVIEW
// rows of a user and company (each write committed in its own read-committed transaction),
// or the user hive of the registry when users are not managed; and the company grid options.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

namespace db {
class Connection;
}
namespace platform {
class Registry;
}

namespace widgets {

class TDmUsuarioConfiguracion {
public:
    TDmUsuarioConfiguracion(db::Connection& connection, int empresa, int usuario);

    int Empresa() const { return empresa_; }
    int Usuario() const { return usuario_; }

    // Inserts or updates the user's layout row of the company, and commits.
    void ActualizaGrid(const QString& grid, const QByteArray& estado);
    // The stored layout; empty when there is no row.
    QByteArray EstadoGrid(const QString& grid) const;
    // A view's layout and filter (empty when the view is not the user's).
    QByteArray EstadoView(const QString& grid, int vista) const;
    QByteArray FilterView(const QString& grid, int vista) const;
    // Updates an existing view of the user and commits; nothing when there is none.
    void GuardaGridView(const QString& grid, const QByteArray& estado, const QByteArray& filtro, int vista);
    // Saves a view; number 0 first asks for a name and creates the view. Errors are shown
    // ("Ha ocurrido un error:\r\n" + why) and leave the rows as they were. Returns the view's
    // number, 0 when nothing was saved.
    int UsuarioGridView(const QString& grid, const QByteArray& estado, const QByteArray& filtro, int vista);
    // Deletes the user's view of the company and commits; throws EVelmora when there is none.
    void EliminaGridView(int vista);
    // The user's views of the grid in the company (code, name), by name.
    QList<QPair<int, QString>> VistasUsuario(const QString& grid) const;

    // Asks for the name of a new view ("Crear vista", "Nombre de la vista"); nothing when
    // cancelled. Windows install a dialog; without one every new view is refused.
    std::function<std::optional<QString>()> PideNombreVista;

private:
    db::Connection* connection_;
    int empresa_;
    int usuario_;
};

// Text of the refused view name.
inline const QString kVistaNombreCorto = QStringLiteral("La vista debe tener un nombre de más de 4 carateres.");

// Registry place of grid layouts: under the program's key of the user hive, "\cxGrid\", one
// binary value per storage name.
QString ClaveRejillasRegistro(const QString& claveInicial);
void GuardaRejillaRegistro(platform::Registry& registro, const QString& claveInicial, const QString& grid,
                           const QByteArray& estado);
QByteArray CargaRejillaRegistro(const platform::Registry& registro, const QString& claveInicial, const QString& grid);

// The grid options of a company: the user's profile value when set, else the company's.
struct OpcionesRejilla {
    bool CheckboxMultiselect = false;
    bool GridSeleccionPermanente = false;
    bool GridSumaSeleccion = false;
    bool GridFiltroSeleccionados = false;
};
OpcionesRejilla LeeOpcionesRejilla(db::Connection& connection, int empresa, int usuario);

} // namespace widgets
