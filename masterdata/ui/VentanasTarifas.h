#pragma once
// The tariffs of one owner: the header list, one page of lines per pricing method and the
// header dialog; and the tariff copy window with its recipient picker.
#include <QDialog>
#include <QList>
#include <QWidget>
#include <array>

#include "masterdata/TarifaCopia.h"
#include "masterdata/Tarifas.h"
#include "output/VelMultiprint.h"
#include "widgets/EditWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TContextoSesion;

namespace widgets {
class GridView;
}

namespace masterdata {

// Header dialog "Tarifa": year, validity, description, notes.
class TfrmTarifa : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmTarifa(TDMTarifas& modulo, QWidget* parent = nullptr);

protected:
    void saveRecord() override;
    void cancelRecord() override;

private:
    TDMTarifas* modulo_;
};

class TDMClientesTarifas;
class TfrmTarifasOpcionesImprimir;

class TfrmTarifas : public QWidget {
    Q_OBJECT
public:
    TfrmTarifas(TContextoSesion& sesion, TipoTitular tipo, int titular, QWidget* parent = nullptr);
    ~TfrmTarifas() override;

    TDMTarifas& Modulo() { return *modulo_; }
    widgets::GridView* Cabeceras() const { return cabeceras_; }
    widgets::GridView* Lineas(MetodoTarifa m) const { return lineas_[static_cast<size_t>(m)]; }
    QTabWidget* Paginas() const { return paginas_; }

    QPushButton* const anadir;
    QPushButton* const modificar;
    QPushButton* const eliminar;
    QPushButton* const copiar;

    // IDTARIFA of the header focused in the grid (0 when none); the lines follow it.
    int TarifaSeleccionada() const;

    void Nueva();
    void Modifica();
    void Elimina();
    void Copia();

    // The customer module (null for carriers and drivers).
    TDMClientesTarifas* ModuloClientes() const;
    // Shows the page of a customer's preferred method ("Kilometraje", "Trayecto", ...).
    void AjustarTarifas(const QString& tipoTarifa);

    // Lines: distance, route, concept, weight and increment lines in a dialog; zones, package
    // and metre bands in their grid, which then edits until "Aceptar" or "Cancelar".
    static bool EditaEnRejilla(MetodoTarifa m);
    void NuevaLinea(MetodoTarifa m);
    void ModificaLinea(MetodoTarifa m);
    void EliminaLinea(MetodoTarifa m);
    bool Editando(MetodoTarifa m) const { return editando_[static_cast<size_t>(m)]; }
    // A customer's weight, increment, zone, package and metre lines are deleted with the next
    // commit of the tariffs (a line saved, or the customer saved: ConfirmaCambios); the customer
    // window's Cancel undoes them (DescartaCambios).
    static bool BorradoDiferido(MetodoTarifa m);
    void ConfirmaCambios();
    void DescartaCambios();
    // The grid's "Aceptar": posts the line and commits; false when it stays editing.
    bool AceptaEdicion(MetodoTarifa m);
    void CancelaEdicion(MetodoTarifa m);
    // The entries of the zone grid's column picker ("1 - Normal", ...).
    QStringList EntradasColumnaZona() const;

    // Printing of the customer's tariffs: with the company's default design of the method, or
    // with the model chosen in the print options (routes). Where the printout goes (tests and
    // callers may ask for a PDF file).
    bool ImprimeDirecto(MetodoTarifa m);
    bool ImpresionDetallada();
    bool ImprimirTarifa(int modelo, int tipo);
    TVelOutputPrinter destinoImpresion = outPrinterPreview;
    QString ficheroImpresion;
    // How the print options are run (tests replace it); by default shown modally.
    std::function<int(TfrmTarifasOpcionesImprimir&)> muestraOpciones;
    // How a line dialog is run (tests replace it); by default shown modally.
    std::function<int(widgets::EditWindow&)> muestraDialogo;

private:
    void preparaPrecios(db::RecordSet& lineas, MetodoTarifa m);
    QWidget* paginaLineas(MetodoTarifa m, widgets::GridView* rejilla);
    void entraEdicion(MetodoTarifa m);
    void saleEdicion(MetodoTarifa m);

    QString nombreTitular_;
    std::array<bool, kMetodosTarifa> editando_{};
    std::array<QWidget*, kMetodosTarifa> barraLineas_{};
    std::array<QWidget*, kMetodosTarifa> barraEdicion_{};

    TContextoSesion* sesion_;
    std::unique_ptr<TDMTarifas> modulo_;
    widgets::GridView* cabeceras_;
    QTabWidget* paginas_;
    std::array<widgets::GridView*, kMetodosTarifa> lineas_{};
};

// Opens (or brings to the front) the tariffs of an owner; object name "frmTarifas".
TfrmTarifas* AbreTarifas(TContextoSesion& sesion, TipoTitular tipo, int titular);

class TfrmTarifasSeleccionarDestinatario : public QDialog {
    Q_OBJECT
public:
    TfrmTarifasSeleccionarDestinatario(TDMTarifasCopiar& modulo, QWidget* parent = nullptr);
    void SetDestinatario(TipoTitular tipo, int empresa);

    QList<int> DestinatariosSeleccionados;
    QLabel* const etiqueta;
    widgets::GridView* const rejilla;

public slots:
    void accept() override;

private:
    TDMTarifasCopiar* modulo_;
};

class TfrmTarifaCopiar : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTarifaCopiar(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmTarifaCopiar() override;

    TDMTarifasCopiar& Modulo() { return *modulo_; }
    // Prepares the window on the source tariff.
    void CopiarTarifa(TipoTitular origen, int codTarifa, int codOrigen);
    int CopiarTarifaEnSilencio(int empresaDestino, int destinatario, TipoTitular tipoDestino);

    // Recipients chosen, in the picker's order.
    QList<int> CodigosDestinatarios;
    // How the picker is run (tests replace it); by default shown modally.
    std::function<int(TfrmTarifasSeleccionarDestinatario&)> muestraSelector;

    QComboBox* const destinatario;
    QPushButton* const seleccionar;
    QComboBox* const empresa;
    std::array<QCheckBox*, kMetodosTarifa> copiar{};
    QComboBox* const incremento;
    QLineEdit* const valor;
    QLineEdit* const redondeo;
    QPushButton* const iniciar;
    QPushButton* const cancelar;
    QLabel* const panel;

    void Seleccionar();
    // Runs the copy; true when it completed.
    bool IniciarCopia();

private:
    void destinoCambiado();
    TipoTitular tipoDestino() const;

    TContextoSesion* sesion_;
    std::unique_ptr<TDMTarifasCopiar> modulo_;
    bool preparando_ = false;
};

} // namespace masterdata
