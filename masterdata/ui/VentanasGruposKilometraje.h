/*
 * Lists and edits customer groups and distances. Each list window owns its data module and its
 * edit window merely refers to it, so the list has to outlive the edit window. The group list
 * relies on the catalogue base class and overrides only deletion, while the distance list
 * overrides creating, editing, deleting and closing.
 */
#pragma once
// Customer groups (list and dialog) and the distance table (list and edit window).
#include <QVariant>
#include <functional>
#include <memory>

#include "masterdata/Kilometraje.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class QLineEdit;
class TContextoSesion;
class TDModCatalogo;

namespace masterdata {

class TfrmClienteGrupo : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmClienteGrupo(TDModCatalogo& modulo, QWidget* parent = nullptr);
    QLineEdit* codigo;
    QLineEdit* nombre;
};

class TfrmClientesGruposPrincipal : public widgets::CatalogueListWindow {
    Q_OBJECT
public:
    // alGuardar runs after each commit (the main data module's groups look-up).
    TfrmClientesGruposPrincipal(TContextoSesion& sesion, std::function<void()> alGuardar = {}, QWidget* parent = nullptr);
    // Defined in the .cpp, where TDModCatalogo is complete; the forward declaration above is not
    // enough for unique_ptr to delete it.
    ~TfrmClientesGruposPrincipal() override;

protected:
    void deleteRecord(const QVariantMap& key) override;

private:
    // Takes the finished module, so that the base class can be given its pointer before modulo_
    // exists.
    TfrmClientesGruposPrincipal(TContextoSesion& sesion, std::unique_ptr<TDModCatalogo> modulo, std::function<void()> alGuardar,
                                QWidget* parent);
    std::unique_ptr<TDModCatalogo> modulo_;
    // May be empty; it is tested before each call.
    std::function<void()> alGuardar_;
};

// Opens (or brings to the front) the customer groups list, "frmClientesGruposPrincipal".
TfrmClientesGruposPrincipal* AbreClientesGrupos(TContextoSesion& sesion, std::function<void()> alGuardar = {});

class TfrmKilometraje : public widgets::EditWindow {
    Q_OBJECT
public:
    // `origenFijo` hides the two origin rows. `modulo` is kept by address and must outlive the
    // window.
    TfrmKilometraje(TdmKilometraje& modulo, bool origenFijo, QWidget* parent = nullptr);
    QLineEdit* origen;
    QLineEdit* origenUnlocode;
    QLineEdit* destino;
    QLineEdit* destinoUnlocode;
    QLineEdit* distancia;

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
    void cancelRecord() override;

private:
    // Not owned; it belongs to the list window.
    TdmKilometraje* modulo_;
};

class TfrmKilometrajePrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmKilometrajePrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmKilometrajePrincipal() override;
    TdmKilometraje& Modulo() { return *modulo_; }
    // Null when no edit window is open.
    TfrmKilometraje* EditWindow() const;

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Not owned; read again at each opening of the edit window to see whether an origin is fixed.
    TContextoSesion* sesion_;
    std::unique_ptr<TdmKilometraje> modulo_;
};

// Opens (or brings to the front) the distance list, "frmKilometrajePrincipal".
TfrmKilometrajePrincipal* AbreKilometrajes(TContextoSesion& sesion);

} // namespace masterdata
