#pragma once
// "Línea de factura": one line of the open invoice entered or changed in a modal dialog, on the
// invoices data module's lines (its rules compute the amounts and give a new line its defaults).
#include <QDialog>
#include <functional>

#include "widgets/LineDialog.h"
#include "widgets/QtWidgetsForward.h"

class TDMFacturas;
namespace db {
class RecordSet;
}
namespace widgets {
class FieldBinder;
}

namespace sales {

class TfrmFacturaLinea : public widgets::LineDialog {
    Q_OBJECT
public:
    explicit TfrmFacturaLinea(TDMFacturas& dm, QWidget* parent = nullptr);
    ~TfrmFacturaLinea() override;

    // The source-document editors in place of the origin text, and back.
    void MuestraEditsAlbaran(bool mostrar);
    // The article search: given the reference typed, the code of the article chosen (0: none).
    // Installed by the program; without it the search button is hidden.
    static void InstalaBusquedaArticulo(BusquedaArticulo busca);

    QLineEdit* const codigoBarras;
    QLineEdit* const referencia;
    QToolButton* const buscarReferencia;
    QPlainTextEdit* const concepto;
    QComboBox* const tipoConcepto;
    QLineEdit* const unidades;
    QLineEdit* const precio;
    QComboBox* const tipoUnidades;
    QLabel* const subtotal;
    QLineEdit* const descuento;
    QLineEdit* const seguro;
    QLabel* const importe;
    QComboBox* const tipoImpuesto;
    QLineEdit* const tipoIva;
    QCheckBox* const suplido;
    QLineEdit* const refCliente;
    QLineEdit* const tipoCarga;
    QLabel* const origen;
    QComboBox* const tipoAlbaran;
    QLineEdit* const albAno;
    QLineEdit* const albSerie;
    QLineEdit* const albNumero;
    QDateEdit* const albFecha;
    QCheckBox* const imprimir;

protected:
    void bloqueaImportes() override;
    void muestraImportes() override;
    void alCerrar() override;

private:
    TDMFacturas* dm_;
    db::RecordSet* tiposConcepto_ = nullptr;
    db::RecordSet* tiposImpuesto_ = nullptr;
};

} // namespace sales
