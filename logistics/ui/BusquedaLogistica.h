#pragma once
// The package search of the logistics files ("Buscar Gestion Logistica") and the listing
// dialog ("Opciones Listado Logistica").
#include <QDialog>
#include <QString>
#include <memory>

#include "db/RecordSet.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TContextoSesion;

namespace widgets {
class GridView;
class TVelEditComboButton;
}

namespace logistics {

class TDMLogisticaListados;

// The package the search hands back.
struct TIdLogistica {
    QString Ano = QStringLiteral("0");
    int Codigo = 0;
    int Linea = 0;
    int Cliente = 0;
};

class TfrmLogisticaBuscar : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogisticaBuscar(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmLogisticaBuscar() override;

    // Criteria of "Buscar por:".
    enum Criterio { Codigo, RefCliente, AlbCliente, FechaEntrada, FechaSalida, Peso };

    TIdLogistica LogisticaSeleccionada;

    // Runs the search of the chosen criterion; the results in grid.
    void Buscar();
    // The result row picked (as a double click): stored and the window closed.
    void Elige(int fila);
    db::RecordSet& Resultados() { return resultados_; }

    QComboBox* buscarPor;
    QLineEdit* busqueda;
    QLineEdit* codigo;
    QComboBox* anos;
    QDateEdit* desde;
    QDateEdit* hasta;
    QPushButton* buscar;
    widgets::GridView* grid;

private:
    void cambiaCriterio();

    TContextoSesion* sesion_;
    db::RecordSet resultados_;
    QWidget* panelTexto_;
    QWidget* panelCodigo_;
    QWidget* panelFechas_;
};

class TfrmLogisticaOpcionesListado : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogisticaOpcionesListado(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmLogisticaOpcionesListado() override;

    TDMLogisticaListados& Modulo() { return *modulo_; }
    // The title of the listing as chosen.
    QString Titulo() const;
    // Builds the listing and prints it to the preview; false (after telling) when it could not.
    bool Aceptar();

    QComboBox* tipoListado;
    QComboBox* filtro;
    widgets::TVelEditComboButton* cliente;
    QDateEdit* fechaDesde;
    QDateEdit* fechaHasta;
    QDateEdit* diaStock;
    QComboBox* orden1;
    QComboBox* orden2;
    QComboBox* informe;
    QPushButton* aceptar;
    QPushButton* cancelar;

private:
    void muestraPaneles();
    void buscaCliente();

    TContextoSesion* sesion_;
    std::unique_ptr<TDMLogisticaListados> modulo_;
    std::unique_ptr<db::RecordSet> clientes_;
    QWidget* panelCliente_;
    QWidget* panelFechas_;
    QWidget* panelDia_;
};

} // namespace logistics
