#pragma once
// "Carta de pago": the covering letter of a payment, a small rich-text editor over the movement's
// letter (stored as HTML), and the text of the standard letter.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "base/Currency.h"

class QComboBox;
class QPushButton;
class QSpinBox;
class QTextDocument;
class QTextEdit;
class QToolButton;

namespace widgets {
class FieldBinder;
}

class TDMCobCobro;

namespace treasury {

// What the standard letter says of a movement.
struct DatosCartaPago {
    QString instrumento;              // the instrument's name
    Currency importe;                 // the movement's amount (its sign is not written)
    QString importeLetras;            // the amount in words, as stored
    QStringList facturasContraparte;  // one per due item: the counterparty's own invoice number
    QString pagareNumero;             // promissory note number with its check digit, or empty
};

// The letter's data from the movement being edited and its due items.
DatosCartaPago DatosCartaPagoDe(TDMCobCobro& dm);

// Replaces the document's content with the standard letter.
void GeneraCartaPago(QTextDocument& documento, const DatosCartaPago& datos);

// "FrmCobCartaPago".
class TFrmCobCartaPago : public QWidget {
    Q_OBJECT
public:
    TFrmCobCartaPago(QWidget* owner, TDMCobCobro& dm);
    ~TFrmCobCartaPago() override;

    // Shows the window.
    void Modificar();
    // "Generar": the standard letter into the editor and the movement.
    void GeneraCartaPago();

    QPushButton* const generar;
    QToolButton* const cortar;
    QToolButton* const copiar;
    QToolButton* const pegar;
    QSpinBox* const tamano;
    QToolButton* const negrita;
    QToolButton* const cursiva;
    QToolButton* const subrayado;
    QToolButton* const alinearIzquierda;
    QToolButton* const centrar;
    QToolButton* const alinearDerecha;
    QToolButton* const justificar;
    QTextEdit* const editor;
    QPushButton* const aceptar;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void muestraFormato();
    void aplicaNegrita(bool on);
    void aplicaCursiva(bool on);
    void aplicaSubrayado(bool on);
    void aplicaTamano(int puntos);
    void aplicaAlineacion(Qt::Alignment a);

    QPointer<QWidget> owner_;
    TDMCobCobro* dm_;
    widgets::FieldBinder* binder_;
    bool actualizando_ = false;
};

} // namespace treasury
