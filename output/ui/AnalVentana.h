#pragma once
// Common frame of the analytics windows: the period filter bar, headline figures and panels of
// a chart beside a grid. A refresh reads its figures on a worker thread over a connection of
// its own, so the window keeps answering while the queries run; the figures are shown when
// they arrive.
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

#include "output/DModAnalCuadro.h"
#include "output/ui/UtilGrafica.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QChartView;
class QCloseEvent;
class QShowEvent;
class QHBoxLayout;
class QVBoxLayout;
class QPushButton;
class TContextoSesion;
namespace db { class Connection; class RecordSet; }
namespace widgets { class GridView; class StoredGridLayouts; }

namespace analitica {

// What a refresh read: tables by panel name and single figures by name; an error text when a
// query failed.
struct ResultadoAnal {
    QHash<QString, TablaAnal> tablas;
    QVariantMap cifras;
    QString error;
};

class TFrmAnalBase : public QWidget {
    Q_OBJECT
public:
    TFrmAnalBase(TContextoSesion& sesion, const QString& titulo, const QString& nombre, QWidget* parent = nullptr);
    ~TFrmAnalBase() override;

    Periodo PeriodoActual() const;
    Periodo PeriodoComparado() const;
    void EstablecePeriodos(const Periodo& p1, const Periodo& p2);
    // Starts a refresh (a second one asked while one runs follows it).
    void Refresca();
    bool Refrescando() const;
    // The text of a headline figure ("Ventas totales", "Periodo"...) and a panel's last table.
    QString TextoCabecera(const QString& panel, int indice) const;
    TablaAnal TablaPanel(const QString& titulo) const;
    QChartView* GraficaPanel(const QString& titulo) const;
    int FilasRejilla(const QString& titulo) const;
    widgets::GridView* RejillaPanel(const QString& titulo) const;

    QComboBox* cbAno = nullptr;
    QComboBox* cbPeriodo = nullptr;

signals:
    void Refrescado();

protected:
    // The work of a refresh, run off the window's thread: it may read only what it captured.
    using Trabajo = std::function<ResultadoAnal(db::Connection&, const Periodo&, const Periodo&)>;
    virtual Trabajo PreparaRefresco() = 0;
    virtual void Muestra(const ResultadoAnal& r) = 0;
    // Whether a refresh may run (a user or branch chosen).
    virtual bool PuedeRefrescar() const { return true; }

    struct Panel {
        QString titulo;
        QChartView* vista = nullptr;
        // The grid shows an in-memory record set holding the rows a refresh computed.
        widgets::GridView* rejilla = nullptr;
        db::RecordSet* registros = nullptr;
        bool ajustada = false;   // columns fitted to the rows once
        QList<ColumnaAnal> columnas;
        TablaAnal tabla;
    };
    Panel& AnadePanel(const QString& titulo, const QList<ColumnaAnal>& columnas);
    Panel& PanelDe(const QString& titulo);
    // Headline panel with its figure labels, all starting as `inicial`.
    void AnadeCabecera(const QString& titulo, const QStringList& etiquetas, const QString& inicial);
    void FijaCabecera(const QString& titulo, int indice, const QString& texto);
    void LlenaRejilla(Panel& p, const TablaAnal& t);
    void Tarta(Panel& p, const QString& campoEtiqueta, const QString& campoValor, double minimoOtros, bool abrevia = false);
    struct Serie {
        QString nombre;
        QString campo;
        bool puntos = false;      // a point series (no line) instead of bars
    };
    void Barras(Panel& p, const QString& campoCategoria, const QList<Serie>& series, bool horizontal = false,
                bool apiladas = false);
    // Filter-bar place for the subclass's controls.
    QHBoxLayout* barraExtra = nullptr;
    void MarcaFiltro(QWidget* control);

    TContextoSesion& sesion_;

    bool eventFilter(QObject* o, QEvent* e) override;
    // The grids' layouts are restored when the window first shows and saved when it closes.
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void CambioPeriodo();
    void Compara(int meses);
    void Terminado();
    void FocoCambiado(QWidget* antes, QWidget* ahora);

    QWidget* barra_ = nullptr;
    QDateEdit* desde1_ = nullptr;
    QDateEdit* hasta1_ = nullptr;
    QDateEdit* desde2_ = nullptr;
    QDateEdit* hasta2_ = nullptr;
    QHBoxLayout* cabeceras_ = nullptr;
    QVBoxLayout* paneles_ = nullptr;
    QList<Panel*> lista_;
    QHash<QString, QList<QLabel*>> etiquetasCabecera_;
    QFutureWatcher<ResultadoAnal> vigilante_;
    bool cambiado_ = false;
    bool pendiente_ = false;
    bool cargando_ = true;
    std::unique_ptr<widgets::StoredGridLayouts> disenos_;
};

} // namespace analitica
