#pragma once
// "Importar Datos": a workbook's first sheet in a grid, each column's meaning, and the import
// into customers or creditors of the current company; "Propiedades de Columna" edits a column.
#include <QDialog>
#include <functional>
#include <QWidget>

#include "core/ImportarDatos.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
class TContextoSesion;
class TModeloHoja;

class TFrmImportarPropColumna : public QDialog {
    Q_OBJECT
public:
    explicit TFrmImportarPropColumna(QWidget* parent = nullptr);

    // Shows the dialog with the fields of the destination and the column's properties; true
    // on "Aceptar", which leaves the choice in ResPropiedades.
    bool Propiedades(const QString& tabla, const QStringList& campos, const TPropCol& propiedadesOrig);
    // Fills the controls without showing the dialog.
    void Carga(const QString& tabla, const QStringList& campos, const TPropCol& propiedadesOrig);
    // The controls as properties.
    TPropCol Lee() const;

    TPropCol ResPropiedades;
    QLabel* LblTabla;
    QComboBox* CBoxCampo1;
    QComboBox* CBoxCampo2;
    QCheckBox* ChkBBusqueda;
    QCheckBox* ChkBCopiarClave;
    QCheckBox* ChkBFiltrar;
    QLineEdit* EdtFiltro;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TFrmImportarPrincipal : public QWidget {
    Q_OBJECT
public:
    explicit TFrmImportarPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmImportarPrincipal() override;

    // "Leer Fichero" on the path in EdtFichero; false (and the warning) when it cannot be read.
    bool LeeFichero();
    // Opens the column dialog for grid column c (1 .. m) as a double click on its header does.
    void EditaColumna(int columna);
    // Whether grid row r (1 .. n) is left out (shown red): by the counters or the filters.
    bool FilaExcluida(int fila) const;
    TOpcionesImportacion Opciones() const;
    void Comenzar();
    TImportacion& Importacion() { return importacion_; }

    // The column dialog, built by the window before it is shown (tests answer it).
    std::function<bool(TFrmImportarPropColumna&, const QString&, const QStringList&, const TPropCol&)> MuestraPropiedades;

    QLineEdit* EdtFichero;
    QPushButton* BtnFichero;
    QPushButton* BtnLeerFichero;
    QComboBox* CBoxDestino;
    QCheckBox* ChkBFiltrar;
    QComboBox* CBoxFiltroCampo;
    QComboBox* CBoxFiltroOperacion;
    QLineEdit* EdtFiltroValor;
    QCheckBox* ChkBCrear;
    QCheckBox* ChkBCrearConFiltro;
    QGroupBox* RGrpDuplicados;
    QRadioButton* RbCambiar;
    QRadioButton* RbIgnorar;
    QSpinBox* EdtIgnorarPrimeras;
    QSpinBox* EdtIgnorarUltimas;
    QTableView* SGrdFichero;
    QPushButton* BtnComenzar;
    QProgressBar* PBarProgreso;
    QPlainTextEdit* MmoObserv;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void EligeFichero();
    void CambiaDestino();
    void CambiaContador();

    TContextoSesion& sesion_;
    TImportacion importacion_;
    TModeloHoja* modelo_;
};

// Opens the window, or brings the open one to the front.
TFrmImportarPrincipal* AbreImportarDatos(TContextoSesion& sesion);
// Registers the window for the main menu ("frmImportarPrincipal").
void InstalaVentanaImportar();
