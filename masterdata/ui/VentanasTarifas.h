#pragma once
// The tariffs of one owner: the header list, one page of lines per pricing method and the
// header dialog; and the tariff copy window with its recipient picker.
#include <QDialog>
#include <QList>
#include <QWidget>
#include <array>

#include "masterdata/TarifaCopia.h"
#include "masterdata/Tarifas.h"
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

private:
    void preparaPrecios(db::RecordSet& lineas, MetodoTarifa m);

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
