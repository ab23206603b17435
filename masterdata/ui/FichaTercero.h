#pragma once
// The edit window core of a third party (customer, carrier, creditor or supplier, driver,
// vehicle): the record shown and registered once its module opened it, the documents frame
// pointed at the record and following its code, the question before closing with only child
// rows pending, the code a double click lets the user change, and the tariffs page. Each kind
// gives its module's steps and keeps its own fields and rules.
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "masterdata/Tarifas.h"
#include "widgets/EditWindow.h"

class QComboBox;
class QDialog;
class QFormLayout;
class QPushButton;
class QLineEdit;
class QTabWidget;
class TContextoSesion;
class TframeDocumentos;
class QWidget;
struct TRutasDocumentos;
namespace db {
class RecordSet;
class Transaction;
} // namespace db
namespace widgets {
class GridView;
class TVelEditComboButton;
}

namespace masterdata {
class TDMTransportistas;
class TfrmTarifas;
}

namespace masterdata::fichas {

class FichaTercero : public widgets::EditWindow {
    Q_OBJECT
public:
    ~FichaTercero() override;
    // The record's pages, its documents frame and its tariffs page (null where the kind has none).
    QTabWidget* Paginas() const { return paginas_; }
    TframeDocumentos* Documentos() const { return documentos_; }
    TfrmTarifas* Tarifas() const { return tarifas(); }
    // The child lists' grids, where the kind has them.
    widgets::GridView* GridContactos() const { return contactos_; }
    widgets::GridView* GridDirecciones() const { return direcciones_; }
    widgets::GridView* GridBancos() const { return bancos_; }
    // The record's code, name, tax id and country editors, and the buttons that add a bank
    // account or a contact, where the kind has them.
    QLineEdit* codigo = nullptr;
    QLineEdit* nombre = nullptr;
    QLineEdit* nif = nullptr;
    QComboBox* pais = nullptr;
    QPushButton* nuevoBanco = nullptr;
    QPushButton* nuevoContacto = nullptr;
    // The record's carrier, where the kind has one (`filaTransportista`): its button opens the
    // carrier search.
    widgets::TVelEditComboButton* transportista = nullptr;
    void BuscaTransportista();

public slots:
    // Asks before closing when only the kind's child lists hold changes.
    void reject() override;

protected:
    // What a kind gives the core.
    struct Tipo {
        QString ventana;                                    // the name it is registered under
        QString TRutasDocumentos::*rutaDocumentos = nullptr; // the documents folder of the kind
        QString tablaDocumentos;                            // the documents' origin table
        std::function<db::RecordSet&()> registro;           // the record, keyed by CODIGO
        std::function<int()> empresa;
        std::function<db::Transaction&()> transaccion;
        std::function<bool()> hayCambios;                   // unset: no question of its own
    };
    FichaTercero(TContextoSesion& sesion, QWidget* parent);
    // `lista`: the kind's list window, whose rules keep the record's window closed too wherever
    // it is opened from (widgets::mayOpenWindow).
    void configura(Tipo tipo, TframeDocumentos* documentos, const QString& lista = QString());
    // The record's pages, under the header, taking the room left.
    QTabWidget* creaPaginas();

    // Shows the record the module has just opened (nothing when `abierto` is false): documents
    // pointed at it, `antesDeCargar`, the editors loaded, `trasCargar`, started, `trasIniciar`;
    // then modal (true on OK) or registered and shown (true). A user the window policy keeps
    // out of the kind's window is told so and nothing is shown (false).
    bool muestra(bool abierto = true, bool modal = false);
    virtual void antesDeCargar() {}
    virtual void trasCargar() { rellenaListas(); }
    virtual void trasIniciar() {}

    // Before the record's save commits, its documents move to a changed code; refused when
    // they cannot.
    void documentosAntesDeConfirmar(bool enBaseDeDatos);
    // The record renumbered on its save (another user took its code): the documents follow.
    void claveCambiada(int empresa, int codigo);
    // ---- child lists (contacts, addresses, bank accounts) ----
    // A child list's box added to `pagina`'s layout: its grid with "Nuevo", "Modificar" and
    // "Eliminar" beside it, named by `nombres` (%1 the button, %2 the title); a double click
    // modifies.
    void seccionHijos(QWidget* pagina, const QString& titulo, widgets::GridView* g, const std::function<void()>& nuevo,
                      const std::function<void()>& modifica, const std::function<void()>& elimina,
                      const QString& nombres = QStringLiteral("btn%1%2"));
    // A row of `r` (a new one, or the grid's current one: nothing without one) in the dialog
    // `crea` makes; a row the dialog leaves unposted is dropped. True when accepted.
    bool dialogoHijo(const std::function<QDialog*()>& crea, db::RecordSet& r, bool nuevo, widgets::GridView* g);
    // A new row of `r` in the dialog `crea` makes: its `clave` once accepted, else 0.
    int nuevoHijo(const std::function<QDialog*()>& crea, db::RecordSet& r, const QString& clave);
    // The grid's current row of `r` deleted once `pregunta` is answered yes.
    void borraHijo(widgets::GridView* g, db::RecordSet& r, const QString& pregunta);
    // After a child row's dialog or deletion.
    virtual void hijosCambiados() { rellenaListas(); }
    // The kind's drop-downs over its child rows (contacts, bank accounts) filled again, once the
    // record is loaded and after its child rows changed.
    virtual void rellenaListas() {}
    // A bank account the bank dialog has just added (`aceptado`) made the record's preferred one
    // (BANCOPREFERIDO of `registro`, the account's CODIGO in `bancos`).
    void bancoPreferidoNuevo(bool aceptado, db::RecordSet& registro, const db::RecordSet& bancos);

    // The documents follow the record's code once its save is known.
    void documentosTrasGuardar(bool guardado);
    // Refuses the save while the documents' pending rows cannot be written.
    void confirmaDocumentos();

    // A double click on `codigo` lets it be changed; with `soloEditando` only while "Cancelar"
    // shows, the text then chosen whole.
    void codigoEditable(QLineEdit* codigo, bool soloEditando);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The tariffs page of the record (once): made by `crea`, added to `pagina`'s layout.
    void montaTarifas(QWidget* pagina, const std::function<TfrmTarifas*()>& crea);
    // The same with the record's own tariffs ("tsTarifas") shown by `metodo`.
    void montaTarifas(QWidget* pagina, TipoTitular titular, const QString& metodo);
    // The tariff lines go or stay with the record's save.
    void confirmaTarifas();
    void descartaTarifas();
    TfrmTarifas* tarifas() const;

    // "Transportista:" added to `f`: the company's carriers by name, bound to CODTRANSPORTISTA of
    // `registro`, typed ahead, its button the carrier search.
    void filaTransportista(QFormLayout* f, db::RecordSet& registro);

    TContextoSesion* sesion_;
    TframeDocumentos* documentos_ = nullptr;
    QTabWidget* paginas_ = nullptr;
    widgets::GridView* contactos_ = nullptr;
    widgets::GridView* direcciones_ = nullptr;
    widgets::GridView* bancos_ = nullptr;

private:
    bool abreHijo(const std::function<QDialog*()>& crea, db::RecordSet& r, bool nuevo, widgets::GridView* g,
                  const std::function<void()>& aceptado);
    QPointer<TfrmTarifas> tarifas_;
    db::RecordSet transportistas_;
    std::unique_ptr<TDMTransportistas> busquedaTransportistas_;
    Tipo tipo_;
    QString lista_;
    QLineEdit* codigoEditable_ = nullptr;
    bool soloEditando_ = false;
};

} // namespace masterdata::fichas
