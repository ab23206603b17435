#pragma once
// Driver windows: the list ("frmConductoresPrincipal"), the driver window ("frmConductor") with
// its photo and tariffs, and the search.
#include <QDialog>
#include <memory>

#include "masterdata/Conductores.h"
#include "masterdata/ui/DialogosTerceros.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/FichaTercero.h"

class QLabel;

namespace masterdata {

class TfrmTarifas;
class TDMTransportistas;

class TfrmConductor : public fichas::FichaTercero {
    Q_OBJECT
public:
    // The domestic account parts (entity, office, check digits, number), the nine IBAN groups
    // and the button that copies the IBAN.
    QList<QLineEdit*> cuenta;
    QList<QLineEdit*> grupos;
    QPushButton* copiarIban;
    // A whole IBAN typed or pasted into the groups: the text spread over the nine.
    void PegaIBAN(const QString& texto);
    TfrmConductor(TContextoSesion& sesion, TDMConductores& modulo, QWidget* parent = nullptr);
    ~TfrmConductor() override;

    bool Nuevo();
    bool Modifica(int codigo);
    TDMConductores& Modulo() const { return *modulo_; }
    // Loads a picture file as the driver's photo (stored with the driver); false after the box.
    bool CargaFoto(const QString& fichero);
    QString FicheroImagen() const { return modulo_->FicheroImagen(); }
    QLabel* foto;

protected:
    void saveRecord() override;
    void cancelRecord() override;
    void antesDeCargar() override;

private:
    TDMConductores* modulo_;
    QWidget* paginaTarifas_;
    db::RecordSet paises_, contratos_;
};

class TfrmConductoresBusqueda : public TfrmBusquedaTercero {
    Q_OBJECT
public:
    explicit TfrmConductoresBusqueda(TDMConductores& modulo, QWidget* parent = nullptr);
};

class TfrmConductoresPrincipal : public fichas::ListaFichas<TDMConductores, TfrmConductor> {
    Q_OBJECT
public:
    explicit TfrmConductoresPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    QAction* listado; // the listing dialog

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
};

TfrmConductoresPrincipal* AbreConductores(TContextoSesion& sesion);
// Registers the driver list for the main window's menu.
void InstalaVentanasConductores();

} // namespace masterdata
