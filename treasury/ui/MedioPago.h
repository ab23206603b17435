#pragma once
// Payment instrument windows: the list "Instrumentos de pago" (its module lives with it) and the
// edit window "Instrumento de pago" working on the list's module.
#include <QPointer>
#include <QStyledItemDelegate>

#include "treasury/DModMedioPago.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TContextoSesion;

namespace treasury {

// A 0/1 column drawn as a check box.
class TCasillaRejilla : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TFrmMedioPago : public widgets::EditWindow {
    Q_OBJECT
public:
    TFrmMedioPago(TDMMedioPago& modulo, QWidget* parent = nullptr);

    // Opens the instrument in the module and puts it in edit; false when it does not exist.
    bool Modificar(int codigo);

    QLabel* nombre;            // bold; a double-click shows the edit box
    QLineEdit* nombreEdicion;
    QCheckBox* sistema;
    QCheckBox* automatizar;
    QComboBox* fechaAsentar;   // the four rules; Delete empties it
    QCheckBox* limitarVencimiento;
    QCheckBox* cartera;
    QLineEdit* subctaCobro;
    QLineEdit* subctaPago;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
    void cancelRecord() override;

private:
    void muestraEdicionNombre(bool edicion);
    TDMMedioPago* modulo_;
};

class TFrmMedioPagoPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TFrmMedioPagoPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmMedioPagoPrincipal() override;

    TDMMedioPago& Modulo() { return *modulo_; }
    // The open edit window, if any.
    TFrmMedioPago* Ficha() const;

protected:
    void editRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override { return Ficha(); }

private:
    TDMMedioPago* modulo_;
};

// Opens (or brings to the front) the list window.
TFrmMedioPagoPrincipal* AbreMediosPago(TContextoSesion& sesion);
// Registers the opener under the menu's component name "FrmMedioPagoPrincipal".
void InstalaVentanasMedioPago();

} // namespace treasury
