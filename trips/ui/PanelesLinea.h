#pragma once
// Parts of the trip line editor: the loading and unloading company panels and the customer's
// tariff grids, both over the line being edited in the trips module.
#include <QWidget>
#include <functional>
#include <memory>

#include "masterdata/Tarifas.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDialog;
class QGroupBox;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class TDMViajes;

namespace widgets {
class FieldBinder;
class GridView;
class TVelEditComboButton;
}

namespace trips {

// "Carga:" and "Descarga:" of a line: the company (a name from the loading and unloading
// companies, or free text), its branch, address and the place's data.
class TframeLugaresLinea : public QWidget {
    Q_OBJECT
public:
    TframeLugaresLinea(TDMViajes& dm, widgets::FieldBinder& campos, QWidget* parent = nullptr);

    struct Panel {
        QGroupBox* grupo = nullptr;
        // "Remitente:" / "Consignatario:" (`REMITENTE`, `CONSIGNATARIO`), a customer, with its record
        // button and "Nueva ficha de cliente"; shown with `EmpresaViajeLineaRemitente`.
        widgets::TVelEditComboButton* persona = nullptr;
        QPushButton* fichaPersona = nullptr;
        QPushButton* nuevaPersona = nullptr;
        QLineEdit* empresa = nullptr;
        QPushButton* nueva = nullptr;
        QPushButton* localizar = nullptr;
        QPushButton* copiaCliente = nullptr;
        QLineEdit* delegacion = nullptr;
        QLineEdit* direccion = nullptr;
        QLineEdit* telefono = nullptr;
        QLineEdit* nif = nullptr;
        QLineEdit* horario = nullptr;
        QLineEdit* referencia = nullptr;
        QDateTimeEdit* fecha = nullptr;
        QLineEdit* pais = nullptr;
        QLineEdit* codPostal = nullptr;
        QLineEdit* provincia = nullptr;
        QLineEdit* localidad = nullptr;
    };
    Panel carga, descarga;
    QCheckBox* verSoloCliente = nullptr;
    // Runs the company editor (modal by default).
    std::function<int(QDialog&)> ejecuta;

    // A new loading or unloading company named as typed; once saved the lists are re-read, the
    // line takes its name and, while only the customer's places are listed, it is linked to the
    // customer. Its code, 0 when nothing was saved.
    int NuevaEmpresa(bool descarga);
    // "Localizar": a company chosen in the company search gives the side its name and branch.
    bool LocalizaEmpresa(bool descarga);
    // The trip's customer as the side's company; false without a customer.
    bool CopiaCliente(bool descarga);
    // The sender (consignee): the customer search, the customer window (modal) and a new customer.
    bool BuscaPersona(bool descarga);
    bool AbrePersona(bool descarga);
    bool NuevaPersona(bool descarga);
    // What the lists offer for an editor (company names, branches, addresses).
    QStringList Opciones(const QLineEdit* editor) const;
    // Disables both panels (an invoiced trip); "Nueva" stays usable.
    void Bloquea(bool bloqueado);

private:
    Panel panel(bool descarga);
    void refrescaListas();
    void empresaCambiada(bool descarga, const QVariant& codigo);

    TDMViajes& dm_;
    widgets::FieldBinder& campos_;
    int codigoCarga_ = 0, codigoDescarga_ = 0;
    // The company's towns, offered while a side has no catalogue company.
    QStringList poblaciones_;
};

// "Tarifas disponibles:" of the trip's customer and the grid of the line's tariff type, price
// columns captioned by the company's titles; a double click applies a tariff line.
class TframeTarifasLinea : public QWidget {
    Q_OBJECT
public:
    explicit TframeTarifasLinea(TDMViajes& dm, QWidget* parent = nullptr);
    ~TframeTarifasLinea() override;

    QComboBox* tarifas = nullptr;
    QCheckBox* soloActivas = nullptr;
    widgets::GridView* Grid(masterdata::MetodoTarifa m) const;
    // The grid shown (the line's tariff type); null when none.
    widgets::GridView* GridVisible() const;

    // The customer's headers again (only those valid today when ticked, of the trip's branch or
    // of none), keeping the selected one when still listed.
    void RefrescarTarifas();
    // Shows the grid of a tariff type.
    void MuestraTipo(const QString& tipoTarifa);
    // Applies the tariff line at a cell: the clicked price column, any other column "IMPORTE".
    bool Aplica(masterdata::MetodoTarifa m, const QModelIndex& indice);
    // Both sides invoiced: no tariff can be chosen or applied.
    void Bloquea(bool bloqueado);

private:
    void eligeCabecera(int indice);
    void columnas(masterdata::MetodoTarifa m);

    TDMViajes& dm_;
    std::unique_ptr<masterdata::TDMTarifas> modulo_;
    QStackedWidget* pila_ = nullptr;
    struct Pagina {
        masterdata::MetodoTarifa metodo;
        QString tipoTarifa;
        QStringList visibles;
        widgets::GridView* grid = nullptr;
    };
    QList<Pagina> paginas_;
    bool bloqueado_ = false;
};

} // namespace trips
