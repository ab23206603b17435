#pragma once
// Dialogs customers and carriers share: the printed listing (a code range or one record, the
// report model, two orders) and the search of their contacts' e-mail addresses.
#include <QDialog>
#include <QStringList>
#include <functional>

#include "db/RecordSet.h"
#include "masterdata/ListadoTerceros.h"
#include "output/VelMultiprint.h"
#include "widgets/SearchDialog.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class TContextoSesion;

namespace widgets {
class GridView;
}

namespace masterdata {

// Prints a listing whose record sets the printer already holds: the model asked for (0: the
// kind's default or the user's choice), the user's zoom, the description as the report parameter
// "PTextoDescripcionListado" when not empty. False when nothing was printed.
bool ImprimeListado(TContextoSesion& sesion, TVelMultiprint& impresora, int tipo, int modelo, const QString& descripcion,
                    TVelOutputPrinter destino, const QString& fichero = QString());

// The text the listings tell when a value typed or chosen cannot be used.
extern const QString kValorIncorrectoListado;

// The captions and first values of a listing dialog.
struct TextosListado {
    QString titulo;
    QString nombreObjeto;
    QString etiquetaFiltro;
    QStringList filtros;   // the code-range kind, then the one-record kind
    int filtroInicial = 0;
    QString etiquetaDe, etiquetaA;
    QString deInicial, aInicial;
    QString etiquetaTercero;
    QString etiquetaModelo;
    QString etiquetaOrden1, etiquetaOrden2;
    QString orden1Inicial;
    bool ordenesEditables = false; // the orders also take typing (no empty item then)
};

class TfrmListadoTerceros : public QDialog {
    Q_OBJECT
public:
    QComboBox* filtro;
    QLineEdit* de;
    QLineEdit* a;
    QComboBox* modelo;
    QComboBox* orden1;
    QComboBox* orden2;
    // Opens the listing and prints it with the chosen model; false when nothing was printed
    // (a code range or record that cannot be used, or an order naming no column, is told).
    bool Imprime(TVelOutputPrinter destino, const QString& fichero = QString());

protected:
    TfrmListadoTerceros(TContextoSesion& sesion, const TextosListado& textos, QWidget* parent);
    // Lays out the dialog around the record chooser, with the models (CODIGO, NOMBRE).
    void monta(QWidget* tercero, const db::RecordSet& modelos);

    // The record chosen for the one-record kind (0: none) and its name.
    virtual int terceroElegido() const = 0;
    virtual QString nombreTercero() const = 0;
    virtual db::RecordSet& abreListado(FiltroListado filtro, int de, int a, int codigo, OrdenListado orden1, OrdenListado orden2) = 0;
    virtual QString descripcion(FiltroListado filtro, int de, int a, const QString& nombre) const = 0;
    // Hands the listing to the printer under the names its templates use.
    virtual void datasets(TVelMultiprint& impresora, db::RecordSet& listado) const = 0;
    virtual int tipoInforme() const = 0;

    TContextoSesion* sesion_;

private:
    TextosListado textos_;
    QWidget* tercero_ = nullptr;
};

// A third party searched by one of its columns ("Buscar por:", "Búsqueda:"); the chosen row's
// CODIGO and EMAIL.
class TfrmBusquedaTercero : public widgets::SearchDialog {
    Q_OBJECT
public:
    int Codigo = -1;
    QString Email;
    QComboBox* buscarPor;
    QLineEdit* texto;
    widgets::GridView* rejilla;

protected:
    // `busca(criterio, texto)`: the rows found, nullptr when refused; only `columnas` show.
    using Busca = std::function<db::RecordSet*(int criterio, const QString& texto)>;
    TfrmBusquedaTercero(const QString& titulo, const QStringList& criterios, int criterio, const QStringList& columnas, Busca busca,
                        QWidget* parent);

private:
    db::RecordSet* search() override;
    QStringList shownColumns() const override { return columnas_; }
    void picked(int fila) override;
    QStringList columnas_;
    Busca busca_;
};

// The search of e-mail addresses by owner (customer or carrier), e-mail and contact name.
class TfrmBusquedaCorreos : public widgets::SearchDialog {
    Q_OBJECT
public:
    QComboBox* propietario; // empty first item: every owner; changing it searches at once
    QLineEdit* email;
    QLineEdit* nombre;
    widgets::GridView* grid;
    // Chooses the owner shown first (0: none).
    void EstablecePropietario(int codigo);

protected:
    // owners: CODIGO and NOMBRE of the owners, read through the connection.
    TfrmBusquedaCorreos(db::Connection& conexion, const QString& propietarios, const QVariantMap& parametros, const QString& titulo,
                        const QString& etiquetaPropietario, QWidget* parent);
    virtual bool busca(int propietario, const QString& email, const QString& nombre) = 0;
    virtual db::RecordSet& resultado() = 0;
    virtual QStringList columnas() const = 0;
    // Takes the chosen row's values; the dialog then closes with OK.
    virtual void elegido(int fila) = 0;

private:
    db::RecordSet* search() override;
    QStringList shownColumns() const override { return columnas(); }
    void picked(int row) override { elegido(row); }
    db::RecordSet propietarios_;
};

} // namespace masterdata
