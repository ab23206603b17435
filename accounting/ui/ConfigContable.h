#pragma once
// "Configuración contable" (Herramientas › Configuración › Contabilidad): the accounting
// company of the session in the accounting database, in three tabs: "Ejercicios" (its fiscal
// years; raising a year's breakdown level runs "Cambio de nivel de desglose"), "Configuración"
// (the configuration's sub-accounts and those of the invoice series; a missing one can be
// created in "Subcuenta") and
// "Subcuentas" (the sub-accounts of the year with their balances; "Nueva", and "Modificar" or a
// double click on a row, open "Subcuenta"). The year list opens on the company's last year.
#include <QDialog>
#include <QMap>
#include <memory>

#include "db/RecordSet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TDMGeneral;
namespace widgets {
class GridView;
}

class TFrmConfigContable : public QDialog {
    Q_OBJECT
public:
    // Opens the accounting database from the library's settings and selects company `empresa`
    // (the accounting company code) and year `ejercicio`; throws EVelmora when it cannot.
    TFrmConfigContable(const QString& empresa, int ejercicio, QWidget* parent = nullptr);
    ~TFrmConfigContable() override;

    // "Cambiar nivel de desglose" for a year: the editing rules of a fiscal year, the question,
    // the change window; false when refused, cancelled or failed (each told to the user).
    bool CambiaNivelDesglose(int ejercicio, int nivel);
    // "Guardar" of the configuration tab: each sub-account typed is completed and checked (a
    // missing one may be created), then only the fields changed are written.
    bool GuardaConfiguracion();
    // "Guardar serie" of the configuration tab: the sales (or purchase) sub-account of an
    // invoice series, a 3-digit account or a full sub-account (a missing one may be created).
    bool GuardaSerie(bool ventas, const QString& serie, const QString& subcuenta);
    // "Nueva" of the sub-accounts tab.
    void NuevaSubcuenta();
    // "Modificar" of the sub-accounts tab (or a double click): the current row's sub-account.
    void ModificaSubcuenta();
    void Refresca();

    QTabWidget* pestanas;
    widgets::GridView* ejercicios;
    QSpinBox* nivel;
    QPushButton* cambiarNivel;
    QMap<QString, QLineEdit*> campos; // configuration column -> editor
    QPushButton* guardar;
    widgets::GridView* series;
    QLineEdit *serie, *subcuentaSerie;
    QComboBox* tipoSerie; // "Ventas", "Compras"
    QPushButton* guardarSerie;
    db::RecordSet& ListaSeries() { return listaSeries_; }
    widgets::GridView* subcuentas;
    QPushButton* nueva;
    QPushButton* modificar;
    db::RecordSet& ListaSubcuentas() { return listaSubcuentas_; }
    db::RecordSet& ListaEjercicios() { return listaEjercicios_; }

private:
    void cargaConfiguracion();
    // The breakdown level of the current year in the list.
    void muestraNivel();

    QString empresa_;
    int ejercicio_;
    std::unique_ptr<TDMGeneral> general_;
    db::RecordSet listaEjercicios_, listaSubcuentas_, listaSeries_;
    QMap<QString, QString> configuracion_; // as loaded
    bool primeraCarga_ = true;
    QMetaObject::Connection filaEjercicio_;
};

// Registers "FrmConfigContable" for the main menu (on the session's company and year) and
// hands the accounting library's boxes and questions, in this program and in libledgrid.so,
// to the program's dialogs.
void InstalaVentanasContabilidad();
