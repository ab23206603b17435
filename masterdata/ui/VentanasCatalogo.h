#pragma once
// The windows of the master-data catalogues: one list window and one edit window per
// catalogue, built from the catalogue's description, with the few editors some catalogues add
// (colours of the transport states, the domestic code and IBAN of a bank account).
#include <QColor>
#include <QPointer>
#include <optional>

#include "masterdata/Catalogos.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TContextoSesion;

namespace masterdata {

class ModuloCatalogo;

// The edit window of a catalogue (object name and caption from its description).
class EdicionCatalogo : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit EdicionCatalogo(ModuloCatalogo& modulo, QWidget* parent = nullptr);

    ModuloCatalogo& Modulo() const { return *modulo_; }
    // The editor of a field, or null.
    QWidget* Editor(const QString& campo) const;

protected:
    bool handleSaveError(const db::Error& e) override;

private:
    ModuloCatalogo* modulo_;
    QMap<QString, QWidget*> editores_;
};

// A colour box: the named colours and "Personalizar..." for any other.
class SelectorColor : public QWidget {
    Q_OBJECT
public:
    SelectorColor(const QColor& inicial, QWidget* parent = nullptr);
    QColor Color() const { return color_; }
    void PonColor(const QColor& color);

private:
    void muestra();
    QComboBox* lista_;
    QColor color_;
};

// The transport state: the catalogue's editors and the two colour boxes, read into the record
// only on "Aceptar".
class EdicionTranspEstado : public EdicionCatalogo {
    Q_OBJECT
public:
    explicit EdicionTranspEstado(ModuloCatalogo& modulo, QWidget* parent = nullptr);
    SelectorColor* const colorTexto;
    SelectorColor* const colorFondo;
    // Shows the stored colours (black on white where none is stored).
    void MuestraColores();

protected:
    void saveRecord() override;
};

// The company's bank account: the domestic code in four boxes, the IBAN in nine.
class EdicionBanco : public EdicionCatalogo {
    Q_OBJECT
public:
    explicit EdicionBanco(ModuloCatalogo& modulo, QWidget* parent = nullptr);
    QList<QLineEdit*> ccc;    // entity, office, check digits, account number
    QList<QLineEdit*> grupos; // IBAN1 .. IBAN9
    QPushButton* copiar;      // the IBAN to the clipboard
};

// The list window of a catalogue; it owns its data module.
class ListaCatalogo : public widgets::CatalogueListWindow {
    Q_OBJECT
public:
    ListaCatalogo(ModuloCatalogo* modulo, QWidget* parent = nullptr);
    ModuloCatalogo& Modulo() const { return *modulo_; }

protected:
    QWidget* recordWindow() const override { return editWindow(); }
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;

private:
    void avisaFichaAbierta();
    ModuloCatalogo* modulo_;
};

// The edit window a catalogue uses.
EdicionCatalogo* CreaEdicion(ModuloCatalogo& modulo);

// A new town through the town window shown modally (the route editors' "new town"): its code
// when it was saved, nothing when the window was cancelled or a town window was already open.
std::optional<int> NuevaPoblacion(TContextoSesion& sesion, QWidget* parent = nullptr);

// Opens the catalogue's list window in the session's company (brings an open one to the front).
ListaCatalogo* AbreCatalogo(Catalogo catalogo, TContextoSesion& sesion);

// Installs the opening of every catalogue list window, the customer groups and the distance
// table for the main window's menus, in the session of the main data module.
void InstalaVentanasCatalogo();

// One opening function per list window.
ListaCatalogo* AbreTiposGasto(TContextoSesion& sesion);
ListaCatalogo* AbreTiposIncidencia(TContextoSesion& sesion);
ListaCatalogo* AbreTiposConcepto(TContextoSesion& sesion);
ListaCatalogo* AbreTiposContrato(TContextoSesion& sesion);
ListaCatalogo* AbreDelegaciones(TContextoSesion& sesion);
ListaCatalogo* AbreTiposIncremento(TContextoSesion& sesion);
ListaCatalogo* AbreTiposDieta(TContextoSesion& sesion);
ListaCatalogo* AbreTiposDocumento(TContextoSesion& sesion);
ListaCatalogo* AbrePaises(TContextoSesion& sesion);
ListaCatalogo* AbreProvincias(TContextoSesion& sesion);
ListaCatalogo* AbreTiposContenedor(TContextoSesion& sesion);
ListaCatalogo* AbreTiposVehiculo(TContextoSesion& sesion);
ListaCatalogo* AbreEstadosTransporte(TContextoSesion& sesion);
ListaCatalogo* AbrePoblaciones(TContextoSesion& sesion);
ListaCatalogo* AbreIntermediarios(TContextoSesion& sesion);
ListaCatalogo* AbreNavieras(TContextoSesion& sesion);
ListaCatalogo* AbreBancos(TContextoSesion& sesion);
ListaCatalogo* AbreFormasPago(TContextoSesion& sesion);

} // namespace masterdata
