#pragma once
// "Configuración de transportes": the user's options of the trip lists (row colours, default
// date window, agenda at start) in the user hive, and the recalculation of stored trip totals.
#include <QDialog>

#include "trips/OpcionesListaViajes.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TContextoSesion;

namespace trips {

class TfrmViajesConfiguracion : public QDialog {
    Q_OBJECT
public:
    // Without a session the recalculation is not offered.
    explicit TfrmViajesConfiguracion(TContextoSesion* sesion, QWidget* parent = nullptr);

    // "Aceptar": writes the options; false (dialog open) when a days value is not a whole number.
    bool Guarda();
    // "Recalcular": asks, recalculates the trips loaded between the two dates, tells the outcome.
    void Recalcula();

    QComboBox* const coloresEstado;
    QComboBox* const colorSinValorar;
    QComboBox* const colorSinValorarTexto;
    QComboBox* const colorFacturado;
    QComboBox* const colorFacturadoTexto;
    QComboBox* const colorSemiFacturado;
    QComboBox* const colorSemiFacturadoTexto;
    QLabel* const muestraSinValorar;
    QLabel* const muestraFacturado;
    QLabel* const muestraSemiFacturado;
    QComboBox* const tipoDiasDesde;
    QLineEdit* const diasDesde;
    QComboBox* const tipoDiasHasta;
    QLineEdit* const diasHasta;
    QCheckBox* const mostrarAgenda;
    QDateEdit* const recalcularDesde;
    QDateEdit* const recalcularHasta;
    QPushButton* const recalcular;
    QPushButton* const aceptar;
    QPushButton* const cancelar;

private:
    void aplicaVisibilidad();
    void pintaMuestras();
    void ponColor(QComboBox* c, int valor);
    static int colorDe(const QComboBox* c);

    TContextoSesion* sesion_;
    QList<QWidget*> controlesColor_;
};

} // namespace trips
