#pragma once
// The user's invoice options: how lines are edited and the colours of the lists by payment state,
// for issued invoices ("Configuración de facturas", section "Facturacion") and received ones
// ("Configuración de facturas recibidas", section "Facturas ajenas") of the user hive.
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <functional>

class QPushButton;
class TContextoSesion;

namespace sales {

// A colour list: the standard colours, the current one when it is not among them, and
// "Personalizar..." (the colour dialog).
class TComboColor : public QComboBox {
    Q_OBJECT
public:
    explicit TComboColor(QWidget* parent = nullptr);
    QColor color() const;
    void setColor(const QColor& c);
    // The colour dialog; tests replace it. An invalid colour keeps the one chosen before.
    std::function<QColor(const QColor&)> eligeColor;

private:
    void anade(const QColor& c, const QString& nombre);
    int anterior_ = 0;
};

enum class TTipoConfiguracionFacturas { Emitidas, Recibidas };

class TfrmFacturasConfiguracion : public QDialog {
    Q_OBJECT
public:
    // With a session, the issued-invoice options also offer the two recalculations of a year.
    explicit TfrmFacturasConfiguracion(TTipoConfiguracionFacturas tipo, QWidget* parent = nullptr, TContextoSesion* sesion = nullptr);

    QComboBox* const modoLineas;   // "Ventana", "Rejilla"
    TComboColor* const textoPagada;
    TComboColor* const fondoPagada;
    TComboColor* const textoPendiente;
    TComboColor* const fondoPendiente;
    TComboColor* const textoCartera;
    TComboColor* const fondoCartera;
    QPushButton* const aceptar;
    QPushButton* const cancelar;
    QPushButton* recalcularFacturas = nullptr;   // "Recalcular facturas"
    QPushButton* recalcularTitular = nullptr;    // "Recalcular titular de facturas"

    // Asks for the year and, after the question, recalculates every invoice of it: its totals, or
    // its customer's data taken again. Errors are shown; the invoices saved before one stay.
    void Recalcula(bool titular);

    // Writes the seven values and applies them to the main window; then closes.
    void Acepta();
    // The registry section of the kind.
    static QString Seccion(TTipoConfiguracionFacturas tipo);

private:
    TTipoConfiguracionFacturas tipo_;
    TContextoSesion* sesion_ = nullptr;
};

// Registers "FrmFacturasConfiguracion" and "FrmFacRecConfiguracion" for the main menu.
void InstalaVentanasConfiguracionFacturas();

} // namespace sales
