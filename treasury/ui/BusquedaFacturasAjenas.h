#pragma once
// "Búsqueda de facturas recibidas": received invoices and expenses of the company by one
// criterion at a time over the received-invoice data module's search; a double click picks one.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "base/Currency.h"
#include "db/RecordSet.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TContextoSesion;
class TDMFacturasAjenas;

namespace widgets {
class GridView;
class TVelEditComboButton;
}

namespace treasury {

// The company's years with received invoices, in order.
QStringList AnosFacturasAjenas(TContextoSesion& sesion);

class TfrmFacturaAjenaBusqueda : public QDialog {
    Q_OBJECT
public:
    // Searches through `modulo` when given, else through a data module of its own.
    explicit TfrmFacturaAjenaBusqueda(TContextoSesion& sesion, TDMFacturasAjenas* modulo = nullptr, QWidget* parent = nullptr);
    ~TfrmFacturaAjenaBusqueda() override;

    // "Base imponible", "Proveedor/Acreedor", "Fecha de factura", "Fecha de pago", "Número de
    // factura", "Total", "Fecha de efecto", "Asiento", "Concepto".
    QComboBox* const buscaPor;
    QComboBox* const anos;
    QLineEdit* const busqueda;
    QLineEdit* const importeDesde;
    QLineEdit* const importeHasta;
    QComboBox* const tipoEmisor;   // "Acreedor", "Proveedor", "Transportista"
    widgets::TVelEditComboButton* const emisor;
    QDateEdit* const fechaDesde;
    QDateEdit* const fechaHasta;
    QPushButton* const buscar;
    widgets::GridView* const resultados;

    // The picked invoice: keys ANO, SERIE, NUMERO (NUMERO 0 until one is picked), and its data.
    QVariantMap FacturaSeleccionada{{QStringLiteral("ANO"), 0}, {QStringLiteral("SERIE"), QString()}, {QStringLiteral("NUMERO"), 0}};
    QString EmisorTipo;
    int EmisorCodigo = 0;
    QString EmisorRazonSocial;
    Currency BaseImponible, Total;

    // Runs the chosen criterion; values that are not valid show the warning and no result.
    bool Buscar();
    void Elige(int fila);
    db::RecordSet& Resultados();
    // The issuer search of the kind chosen (creditors, suppliers or carriers), shown modally;
    // returns the code picked or -1. Tests replace it.
    std::function<int(const QString& tipo)> buscaEmisor;

private:
    void muestraPanel();
    void cambiaTipoEmisor();
    TContextoSesion* sesion_;
    std::unique_ptr<TDMFacturasAjenas> propio_;
    TDMFacturasAjenas* dm_;
    db::RecordSet emisores_;
    QList<QWidget*> panelTexto_, panelImportes_, panelEmisor_, panelFechas_;
};

} // namespace treasury
