#pragma once
// The edit window of a document with lines and due items (issued and received invoices): the
// browsing and editing modes of both grids, the line and due-item commands over the document's
// data module, the save with its database errors and the cancel. Each window gives its record
// sets, its grids, what is locked while a grid row is edited, and its own rules through the hooks.
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <vector>

#include "widgets/EditWindow.h"
#include "widgets/QtWidgetsForward.h"
#include "widgets/WindowRegistry.h"

class QHBoxLayout;
class TContextoSesion;

namespace db {
class RecordSet;
class Transaction;
}

namespace widgets {

class DoubleClickEdit;
class GridView;
class InPlaceRowEdit;
class StoredGridLayouts;
class TVelEditComboButton;

class DocumentWindow : public EditWindow {
    Q_OBJECT
public:
    enum class Modo { Navegando, EditandoLineas, EditandoVencimientos };
    Modo ModoActual() const { return modo_; }

    // "Ventana": lines in the line dialog; "Rejilla": in the grid.
    QString ModoLineas;
    void NuevaLinea();
    void EditarLinea();
    void EliminarLinea();
    // Grid editing: "&Aceptar" / "&Cancelar" of the lines and of the due items.
    bool AceptaLinea();
    void CancelaLinea();
    void NuevoVencimiento();
    void EditarVencimiento();
    void EliminarVencimiento();
    bool AceptaVencimiento();
    void CancelaVencimiento();

    // The document's key ("dbedtANO", "dbedtSERIE", "dbedtNUMERO"), shown by a double click on
    // its code.
    QLineEdit* claveAno = nullptr;
    QLineEdit* claveSerie = nullptr;
    QLineEdit* claveNumero = nullptr;

public slots:
    // While lines or due items are edited in their grid the window cannot be closed.
    void reject() override;

signals:
    // After a successful save, with the saved document's key.
    void Aceptado(int empresa, int ano, const QString& serie, int numero);

protected:
    explicit DocumentWindow(QWidget* parent = nullptr);

    // Its menu name and caption, over its header's records, asking `pregunta` before unsaved
    // changes go.
    static QString preguntaFactura();
    void presenta(const QString& nombre, const QString& titulo, db::RecordSet* cabecera,
                  const QString& pregunta = preguntaFactura());

    // The parts every document window has, given once its controls are built (the grids and
    // their row editors, when not given, are those of conectaLineas / conectaVencimientos).
    struct Partes {
        GridView* lineas = nullptr;
        GridView* vencimientos = nullptr;
        InPlaceRowEdit* filaLineas = nullptr;
        InPlaceRowEdit* filaVencimientos = nullptr;
        // Disabled while a grid row is edited.
        std::vector<QWidget*> bloqueadasAlEditar;
        // The page of the lines (disabled while due items are edited) and that of the due items.
        QWidget* paginaLineas = nullptr;
        QWidget* paginaVencimientos = nullptr;
        // Field of the header's settlement entry, and the refusal to delete a settled due item.
        QString campoAsientoLiquidacion;
        QString textoVencimientoLiquidado;
        // Refusals told at once (else after the current event).
        bool avisosInmediatos = false;
        // After a line is accepted or cancelled in the grid the focus goes back to it.
        bool vuelveALinea = false;
        // The default answer of the question before a line is deleted (1 Yes, 2 No).
        int botonEliminarLinea = 2;

        // The document's data module: its header, lines and due items, the transaction it saves
        // in, and its commands.
        db::RecordSet* cabecera = nullptr;
        db::RecordSet* registroLineas = nullptr;
        db::RecordSet* registroVencimientos = nullptr;
        std::function<db::Transaction&()> transaccion;
        std::function<void()> guarda;
        // After a duplicate key: renumbered and saved again (the module tells both outcomes).
        std::function<bool()> renumera;
        std::function<void()> cancela;
        std::function<void()> nuevaLinea;
        std::function<void()> eliminaLinea;
        // False when no due item was started.
        std::function<bool()> nuevoVencimiento;
        std::function<void()> eliminaVencimiento;
        // The company keeps posted documents in step with the accounting.
        std::function<bool()> sincroniza;
        // Around showing the header's fields again (see recargaCampos): what they depend on
        // (lookups of the party), and what follows them (tax captions); the totals come last.
        std::function<void()> antesDeRecargar;
        std::function<void()> trasRecargar;
        // Lets the document's stored files go (on cancel and when the window closes).
        std::function<void()> sueltaDocumentos;
        // Decimals of the amounts shown by muestraTramos and muestraImportes: at least
        // `decimalesImportes`, and those the amount holds up to `decimalesHasta`.
        int decimalesImportes = 2;
        int decimalesHasta = 2;
    };
    // The commands every document module has: its lines and due items, and its cancel.
    template <class Modulo> static void conModulo(Partes& p, Modulo& dm)
    {
        p.registroLineas = &dm.Lineas();
        p.registroVencimientos = &dm.Vencimientos();
        p.cancela = [&dm] { dm.CancelaFactura(); };
        p.nuevaLinea = [&dm] { dm.NuevaLinea(); };
        p.eliminaLinea = [&dm] { dm.EliminaLinea(); };
        p.eliminaVencimiento = [&dm] { dm.EliminaVencimiento(); };
        p.nuevoVencimiento = [&dm] {
            dm.NuevoVencimiento();
            return true;
        };
        p.sincroniza = [&dm] { return dm.Empresa().EmpresaContaSincronizar; };
    }
    void configuraDocumento(Partes partes);

    // The commands' buttons of a grid, the row editor of the grid over them (browsing and editing
    // buttons); a double click on the grid, while browsing, edits its row. Without "&Aceptar" and
    // "&Cancelar" the grid edits its lines in place (no row editor) and a double click opens the
    // line dialog only.
    struct Botones {
        GridView* rejilla;
        QPushButton *nueva, *editar, *eliminar, *aceptar = nullptr, *cancelar = nullptr;
    };
    void conectaLineas(const Botones& b);
    void conectaVencimientos(const Botones& b);

    // The key's editors put in `fila` (the series at most `largoSerie` long) and bound; a double
    // click on `codigo` shows them in its place.
    DoubleClickEdit* construyeClave(QHBoxLayout* fila, QWidget* padre, QWidget* codigo, int largoSerie);

    // An amount of a record as shown (empty when the field is absent or null): `decimales`
    // decimals, or every decimal it holds up to `hasta` when that is more.
    static QString importeTexto(const db::RecordSet& r, const QString& campo, int decimales = 2, int hasta = 0);
    // The header's totals by bracket: for brackets 1 to 4, each of `columnas` followed by the
    // bracket's number in one row of `tramos` (4 rows of as many labels as columns).
    void muestraTramos(QLabel* const* tramos, std::initializer_list<const char*> columnas);
    // The header's amounts in their labels.
    struct Importe {
        QLabel* etiqueta;
        QString campo;
    };
    void muestraImportes(std::initializer_list<Importe> importes);
    // The lines' tax-rate column captioned with the tax's name.
    void rotulaColumnaImpuesto(const QString& nombre);

    // The user's layouts of both grids restored once (over the designed columns), browsing.
    void empiezaRejillas(StoredGridLayouts& rejillas, TContextoSesion* sesion);

    // The header's fields shown again once the module's rules are done with all of them.
    void recargaCampos();
    // When the window goes: the documents let go and the module's entry dropped.
    void cierraDocumento();

    // How the save tells its database errors.
    struct Guardado {
        bool conflictoInmediato = false;
        bool bloqueoInmediato = true;
        bool validacionInmediata = true;
        // A rule's exception of the database told in its own words.
        bool excepcionPropia = true;
        // Any other database error drops the entry and closes the window.
        bool otroErrorCierra = false;
        // Told when another user changed the document meanwhile, and when another user holds it.
        QString textoConflicto =
            QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado la factura.");
        QString textoBloqueo = QStringLiteral("La modificación de esta factura está bloqueada por otro usuario.");
        // Put before the database's text of a validation error.
        QString textoValidacion = QStringLiteral("Error de validación:\r\n");
    };
    void configuraGuardado(Guardado g) { guardado_ = g; }

    // The line dialog on a new line or on the current one.
    virtual void abreDialogoLinea(bool nueva) = 0;
    // The header has its entry or its settlement entry.
    virtual bool contabilizada() const;
    virtual void muestraTotales() = 0;
    // After a grid row is let go: the locks of a posted document hold again.
    virtual void trasEditar() = 0;
    // The key shown by Aceptado after a save.
    struct Clave {
        int ano = 0;
        QString serie;
        int numero = 0;
    };
    virtual Clave claveDocumento() = 0;
    // Before a line command: false stops it (the header's editors refused a value).
    virtual bool antesDeLinea() { return true; }
    // Before the entry is dropped on cancel.
    virtual void antesDeCancelar() {}

    void saveRecord() override;
    void cancelRecord() override;

    // Starts a document (a new one, a credit note): on a refusal or an error the module's edit is
    // dropped and `problema` told with the reason; false then.
    bool iniciaDocumento(const QString& problema, const std::function<void()>& inicia);
    // Opens a stored document for editing: false when `abre` finds none or a database error is
    // told; the module's edit is dropped then.
    bool abreDocumento(const std::function<bool()>& abre);

    void entraModo(Modo m);
    void saleModo();
    void cierraSinGuardar();
    // The line with that code focused in the grid (the record moved to it); none found, the grid
    // only gets the focus.
    void enfocaLinea(const QVariant& codigoLinea);

    Modo modo_ = Modo::Navegando;
    InPlaceRowEdit* filaLineas_ = nullptr;
    InPlaceRowEdit* filaVencimientos_ = nullptr;

private:
    void comandoLinea(bool nueva);
    // Runs a line or due-item command, telling its refusal.
    static void avisaRechazo(const std::function<void()>& comando);
    void conectaRejilla(const Botones& b, bool vencimientos);
    void trasLinea();

    bool sincronizaContabilidad() const { return partes_.sincroniza && partes_.sincroniza(); }

    Partes partes_;
    Guardado guardado_;
    QVariant lineaVuelta_;
    bool recargaPendiente_ = false;
};

// Brings the open document window of that kind to the front, or makes one with `crea` and
// starts it with `comienza`: refused, it is deleted (null); else registered, shown and deleted
// on close.
template <class W, class Crea, class Comienza>
W* abreVentanaDocumento(const QString& tipo, Crea crea, Comienza comienza)
{
    if (auto* w = qobject_cast<W*>(openWindow(tipo))) {
        bringToFront(w);
        return w;
    }
    W* w = crea();
    if (!comienza(*w)) {
        delete w;
        return nullptr;
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    registerWindow(tipo, w);
    showWindow(w);
    return w;
}

} // namespace widgets
