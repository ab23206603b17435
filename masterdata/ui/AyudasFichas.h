#pragma once
// Small pieces the record windows share (customers, carriers, drivers, vehicles, creditors and
// suppliers).
#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <vector>

#include "widgets/FieldTable.h"
#include "widgets/ListWindow.h"
#include "widgets/WindowRegistry.h"
#include <memory>

class QAction;
class QCheckBox;
class QDialog;
class QPushButton;
class QComboBox;
class QFormLayout;
class QLayout;
class QLineEdit;
class QVBoxLayout;
class QDateEdit;
class QWidget;
class TContextoSesion;
namespace db {
class Connection;
class RecordSet;
} // namespace db
namespace widgets {
class FieldBinder;
class GridView;
class ListWindow;
}

namespace masterdata::fichas {

// A read-only lookup of the connection.
void abreConsulta(db::RecordSet& r, db::Connection& c, const QString& sql, const QVariantMap& p = {});
// Fills a combo from a lookup, an empty first item standing for none.
void llena(QComboBox* combo, const db::RecordSet& r, const QString& valor, const QString& texto, bool vacio = true);
// A date box that allows no date.
QDateEdit* fecha(QWidget* parent);
// A read-only grid over a child list.
widgets::GridView* rejilla(db::RecordSet& r, const QStringList& clave, QWidget* parent);
void ocultaSalvo(widgets::GridView* g, const QStringList& visibles);
// A list's column widths (by field), rows a line high, and that layout kept as the default.
void columnasLista(widgets::GridView* g, const QList<QPair<const char*, int>>& anchos);
// Moves the list to the grid's current row; false when there is none.
bool filaActual(widgets::GridView* g, db::RecordSet& r);
// The "Transportes" and "Facturas" warning boxes (text, level with its image, block) bound to the
// AVISOTRANS* and AVISOFAC* columns of `registro`, added to `destino`.
void cajasAvisos(widgets::FieldBinder& campos, db::RecordSet* registro, QWidget* padre, QVBoxLayout* destino,
                 const QString& etiquetaTexto, const QString& etiquetaNivel);

// Rows of a list drawn by their flags: red when blocked for trips or invoices (with `bloqueados`),
// else green when insurable (with `asegurada`); nothing is installed when neither is asked.
void coloreaFilas(widgets::GridView* g, db::RecordSet* lista, bool asegurada, bool bloqueados);

// A read-only box that shows a column of a chosen row (no focus).
QLineEdit* cajaLectura(QWidget* padre, const QString& nombreObjeto);
// Fills the boxes with the columns of the row of `r` whose `clave` is the combo's chosen item
// data; empty when nothing (or no row) is chosen.
void muestraElegido(const QComboBox* combo, const db::RecordSet& r, const QString& clave, const QList<QPair<QLineEdit*, QString>>& cajas);

// The "Iniciar" and "Cancelar" row of a copy dialog (pushed right with `derecha`): "Iniciar"
// runs `iniciar`, "Cancelar" closes.
void botonesIniciar(QDialog* dialogo, QVBoxLayout* l, const std::function<void()>& iniciar, bool derecha = false);

// A copy dialog's "en la empresa" row added to `l`: every company by code, read into `empresas`,
// the session's chosen.
QComboBox* filaEmpresaDestino(QWidget* dialogo, QVBoxLayout* l, db::RecordSet& empresas, TContextoSesion& sesion);

// A copy dialog's work: each record copied through `duplica(codigo, destino)` (0 when the copy
// failed, which the module tells) to the company chosen in `empresa`, then "Proceso de copia
// terminado." and OK; a failed copy stops and closes the dialog without OK. Without a company
// nothing is copied (`sinEmpresa`, when not empty, is told).
void copiaAEmpresa(QDialog* dialogo, const QComboBox* empresa, const QList<int>& codigos, const std::function<int(int codigo, int destino)>& duplica,
                   const QString& sinEmpresa);

// A contact list's chosen contact shown read-only beside it: e-mail and phone.
struct DetalleContacto {
    QComboBox* lista;
    QLineEdit* email;
    QLineEdit* telefono;
};
// Adds the read-only e-mail and phone row of `lista` (boxes "edtEmail" / "edtTelefono" + `campo`)
// to `f`, refreshed by `refresca` when another contact is chosen.
DetalleContacto filaDetalleContacto(QWidget* padre, QFormLayout* f, QComboBox* lista, const QString& campo,
                                    const std::function<void()>& refresca);
// Shows the contact of `contactos` whose `clave` is the list's chosen item.
void muestraDetalleContacto(const DetalleContacto& d, const db::RecordSet& contactos, const QString& clave);

// The full name of the user who owns a record (SEGURIDADUSERS), empty when none.
QString NombreUsuario(db::Connection& c, const QVariant& usuario);
// A record opened only to be consulted: every push button of the window but "Aceptar",
// "Cancelar" and `activos` disabled; with `crearContactos` (the company lets contacts be added
// while consulting) the record is put into editing, else "Aceptar" only closes the window.
void SoloConsulta(QDialog* ventana, QPushButton* aceptar, QPushButton* cancelar, const QList<QPushButton*>& activos,
                  db::RecordSet& registro, bool crearContactos);

// Labelled editors of a record window, bound to its fields and added to the form given.
class Formulario {
public:
    Formulario(widgets::FieldBinder& campos, QWidget* padre) : campos_(campos), padre_(padre) {}
    QLineEdit* texto(QFormLayout* f, const QString& etiqueta, const QString& campo, int largo = 0) const;
    // An amount with at least two decimals; with a mask ("#,##0.00"), shown after it while it
    // is not being edited.
    QLineEdit* dinero(QFormLayout* f, const QString& etiqueta, const QString& campo, const QString& mascara = {}) const;
    // A percentage, rate or quantity: every decimal it holds, none added.
    QLineEdit* numero(QFormLayout* f, const QString& etiqueta, const QString& campo) const;
    QDateEdit* dia(QFormLayout* f, const QString& etiqueta, const QString& campo) const;
    // Several boxes on one captioned row, each (field, longest text; 0 none) bound to its field.
    void enFila(QFormLayout* f, const QString& etiqueta, const QList<QPair<QString, int>>& cajas) const;
    // Rows of a widgets::FieldTable with the same editors and names as texto() and dia().
    widgets::FieldSpec filaTexto(const QString& etiqueta, const QString& campo, int largo) const;
    widgets::FieldSpec filaDia(const QString& etiqueta, const QString& campo) const;
    QCheckBox* casilla(QLayout* l, const QString& titulo, const QString& campo) const;
    // A drop-down filled from a lookup with an empty first item; emptied when the record is deleted.
    QComboBox* lista(QFormLayout* f, const QString& etiqueta, const QString& campo, const db::RecordSet& r,
                     const QString& valor, const QString& texto) const;
    // A drop-down the window fills itself; emptied when the record is deleted.
    QComboBox* combo(QFormLayout* f, const QString& etiqueta, const QString& campo, QComboBox* c) const;
    // "Clase de IVA:" with the tax classes (general, intra-community, imports/exports, Canary
    // Islands), bound to CLASEIVA.
    QComboBox* claseIva(QFormLayout* f) const;
    // The user the record is shared with ("cbUsuarioCompartido", USUARIOCOMPARTIDO) among the
    // enabled users, read into `usuarios`; the caller places it.
    QComboBox* usuarioCompartido(db::RecordSet& usuarios, db::Connection& c) const;
    // The record's contacts of each row (caption, field): a drop-down of its contacts with a "+"
    // that adds one (`nuevo` answers its code, 0 when none) and chooses it (`elegido`), and
    // under it the chosen contact's e-mail and phone, refreshed by `refresca`. The drop-downs go
    // to `listas`, the detail rows to `detalles`; the first "+" is returned.
    QPushButton* contactos(QFormLayout* f, const QList<QPair<QString, QString>>& filas, QList<QComboBox*>& listas,
                           std::vector<DetalleContacto>& detalles, const std::function<int()>& nuevo,
                           const std::function<void(const QString& campo, int contacto)>& elegido,
                           const std::function<void()>& refresca) const;

private:
    widgets::FieldBinder& campos_;
    QWidget* padre_;
};

// ---- how a list opens its record window ----

// The list's record window, when one is open, brought to the front: true then.
bool fichaAlFrente(QWidget* abierta);

// Opens the key's CODIGO in a new record window made by `crea` through `abre` (Modifica,
// Consulta); a record it cannot open drops the window and `refresca` runs. Nothing without a key.
template <class Crea, class Abre, class Refresca>
void abreEnFicha(const QVariantMap& clave, Crea crea, Abre abre, Refresca refresca)
{
    if (clave.isEmpty()) return;
    auto* w = crea();
    if (std::invoke(abre, *w, clave.value(QStringLiteral("CODIGO")).toInt())) return;
    delete w;
    refresca();
}

// The list of that name, opened once (and brought forward when open), closed with its window.
template <class Lista, class Crea>
Lista* abreLista(const QString& nombre, Crea crea)
{
    return widgets::openOnce<Lista>(nombre, [&]() -> Lista* {
        Lista* w = crea();
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// "Ver sólo … activos" on the list's tool bar, checked as `activos`; a toggle reopens the list
// through `reabre(todos)` and keeps the current row.
QCheckBox* casillaActivos(widgets::ListWindow* lista, const QString& texto, bool activos, const std::function<void(bool todos)>& reabre);
bool marcada(const QCheckBox* casilla);

// The CODIGO of each chosen row of the list.
QList<int> codigosElegidos(const widgets::ListWindow* lista, const db::RecordSet& filas);
// A record the list's search found made the current row; opened through `abre` when the company
// asks for that after a search.
void muestraBuscado(widgets::ListWindow* lista, const TContextoSesion& sesion, int codigo,
                    const std::function<void(const QVariantMap& clave)>& abre);

// A list of third parties on a module, whose record window (class `F`, registered as `ficha`)
// works on it: the list does not close while that window is open, and a window on the list's
// module never outlives the list. The module is the list's own, or one the kind takes from
// elsewhere (the company's module list) and sets in `modulo_` before using it.
template <class M, class F>
class ListaFichas : public widgets::ListWindow {
public:
    ~ListaFichas() override
    {
        if (F* w = Ficha(); w && modulo_ && &w->Modulo() == modulo_) delete w;
    }
    M& Modulo() { return *modulo_; }
    // The open record window, if any.
    F* Ficha() const { return qobject_cast<F*>(widgets::openWindow(ficha_)); }
    // "Ver sólo … activos", on lists that offer it (`casillaSoloActivos`).
    QCheckBox* soloActivos = nullptr;
    // The tool bar's "Copiar" and "Buscar", on lists that offer them.
    QAction* copiar = nullptr;
    QAction* buscar = nullptr;

protected:
    ListaFichas(TContextoSesion& sesion, const QString& ficha, std::unique_ptr<M> modulo, QWidget* parent)
        : widgets::ListWindow(parent), sesion_(&sesion), propio_(std::move(modulo)), modulo_(propio_.get()), ficha_(ficha)
    {
    }
    ListaFichas(TContextoSesion& sesion, const QString& ficha, QWidget* parent)
        : widgets::ListWindow(parent), sesion_(&sesion), ficha_(ficha)
    {
    }
    QWidget* recordWindow() const override { return Ficha(); }

    // Names the list and shows the module's rows by CODIGO, only the active ones with `activos`.
    void empiezaLista(const QString& nombre, const QString& titulo, bool activos)
    {
        setObjectName(nombre);
        setWindowTitle(titulo);
        modulo_->AbreLista(!activos);
        setRecords(&modulo_->Lista(), {QStringLiteral("CODIGO")});
    }
    // "Ver sólo … activos" (`texto`), checked as `activos`; a toggle reopens the list.
    void casillaSoloActivos(const QString& texto, bool activos)
    {
        soloActivos = casillaActivos(this, texto, activos, [this](bool todos) { modulo_->AbreLista(todos); });
    }
    // The list opened again as the check box says, on `clave`.
    void reabre(const QVariantMap& clave = {})
    {
        modulo_->AbreLista(!marcada(soloActivos));
        refresh(clave);
    }
    // A saved record reopens the list on its row.
    void reabreAlGuardar()
    {
        QObject::connect(modulo_, &M::Guardado, this, [this](int codigo) {
            reabre(codigo > 0 ? QVariantMap{{QStringLiteral("CODIGO"), codigo}} : QVariantMap());
        });
    }
    QList<int> codigosElegidos() const { return fichas::codigosElegidos(this, modulo_->Lista()); }
    void muestraBuscado(int codigo)
    {
        fichas::muestraBuscado(this, *sesion_, codigo, [this](const QVariantMap& clave) { editRecord(clave); });
    }
    // A new record window on the list's module.
    F* nuevaFicha() const { return new F(*sesion_, *modulo_); }
    // The key's record in a new record window through `abre`; one it cannot open refreshes the list.
    template <class Abre>
    void abreClave(const QVariantMap& clave, Abre abre)
    {
        abreEnFicha(clave, [this] { return nuevaFicha(); }, abre, [this] { refresh(); });
    }

    TContextoSesion* sesion_;

private:
    std::unique_ptr<M> propio_;

protected:
    M* modulo_ = nullptr;

private:
    QString ficha_;
};

// Registers a list for the main window's menu, opened on the running session.
void instalaLista(const QString& nombre, const std::function<QWidget*(TContextoSesion&)>& abre);

} // namespace masterdata::fichas
