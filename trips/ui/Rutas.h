#pragma once
// Route windows: the list "Rutas" with its generation of trips, the route's edit window with
// the expenses charged to it, and the generation dialog with its progress panel.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "db/RecordSet.h"
#include "trips/Rutas.h"
#include "widgets/DateBox.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TContextoSesion;

namespace widgets {
class GridView;
class StoredGridLayouts;
}

namespace trips {

// Picks a trip (year, number); nothing when none was chosen.
using EligeViajeFn = std::function<std::optional<std::pair<int, int>>(QWidget* parent)>;

class TfrmRuta : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmRuta(TContextoSesion& sesion, TDMRuta& dm, QWidget* parent = nullptr);
    ~TfrmRuta() override;

    void Nuevo();
    // False when there is no route with that code.
    bool Modificar(int codigo);
    // The route as the editors hold it.
    TRuta Ruta();
    int Codigo() const { return codigo_; }

    // The template's trip search (the trip search window by default).
    EligeViajeFn EligeViaje;
    void BuscarPlantilla();
    void QuitarPlantilla();
    // Re-reads the expenses between the two dates (an empty one imposes no limit), keeping the
    // user's place.
    void RefrescaGastos();
    // The sum of "Importe" on the group row of the shown expenses whose `campo` reads `valor`
    // ("#,##0.00").
    QString SumaGrupoGastos(const QString& campo, const QVariant& valor) const;

    QTabWidget* pestanas = nullptr;
    QLineEdit* nombre = nullptr;
    QCheckBox* cancelada = nullptr;
    QPlainTextEdit* observaciones = nullptr;
    QList<QCheckBox*> dias;
    QLineEdit* plantilla = nullptr;
    QToolButton* buscarPlantilla = nullptr;
    QToolButton* quitarPlantilla = nullptr;
    widgets::DateBox* gastosDesde = nullptr;
    widgets::DateBox* gastosHasta = nullptr;
    QToolButton* exportarGastos = nullptr;
    widgets::GridView* gastos = nullptr;
    db::RecordSet& Gastos() { return gastos_; }

protected:
    void saveRecord() override;
    void done(int r) override;

private:
    void abre(const TRuta& r);
    void muestraPlantilla();

    TContextoSesion* sesion_;
    TDMRuta* dm_;
    db::RecordSet registro_;
    db::RecordSet gastos_;
    std::unique_ptr<widgets::StoredGridLayouts> disenos_;
    int codigo_ = 0;
    int empresa_ = 0;
};

class TfrmRutaGenerarViaje : public QDialog {
    Q_OBJECT
public:
    // `ruta` gives the route of the list's current row when "Aceptar" is pressed.
    TfrmRutaGenerarViaje(TContextoSesion& sesion, TDMRuta& dm, std::function<TRuta()> ruta, QWidget* parent = nullptr);

    // Runs the generation as "&Aceptar" does; false when the user declined the question or a
    // date box is empty (nothing is generated then).
    bool Aceptar();

    widgets::DateBox* desde;
    widgets::DateBox* hasta;
    QLabel* etiquetaDesde;
    QLabel* etiquetaHasta;
    QPushButton* aceptar;
    QPushButton* cancelar;
    QStackedWidget* paneles;
    QLabel* tarea;
    QProgressBar* progreso;

private:
    TContextoSesion* sesion_;
    TDMRuta* dm_;
    std::function<TRuta()> ruta_;
};

class TfrmRutaPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmRutaPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmRutaPrincipal() override;

    TDMRuta& Modulo() { return dm_; }
    db::RecordSet& Lista() { return lista_; }
    // The open edit window, if any.
    TfrmRuta* Ficha() const { return ficha_; }
    // The route of the current row (Codigo 0 without one).
    TRuta RutaActual();
    // After a commit: the list on that key and the shared routes lookup reloaded.
    void Guardada(int codigo);

    QAction* const generar;
    // Given to every edit window opened from the list.
    EligeViajeFn EligeViaje;
    // Called with the generation dialog before it is shown (tests drive it from here).
    std::function<void(TfrmRutaGenerarViaje&)> AntesDeGenerar;

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override { return ficha_; }

private:
    TfrmRuta* abreFicha();
    void generarViajes();

    TContextoSesion* sesion_;
    TDMRuta dm_;
    db::RecordSet lista_;
    QPointer<TfrmRuta> ficha_;
};

// Reloads the shared routes lookup of the main data module (when there is one).
void RefrescaRutas();
// Keeps a route drop-down filled from `rutas` (CODIGO, NOMBRE, APAGADA) up to date: each reload
// of the shared routes lookup re-reads the rows and refills it, keeping the chosen route.
void SigueRutas(QComboBox* combo, db::RecordSet* rutas);

} // namespace trips

// Registers "frmRutaPrincipal" (menu Transportes, "Rutas").
void InstalaVentanasRutas();
