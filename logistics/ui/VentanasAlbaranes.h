#pragma once
// List windows of the logistics goods-in and goods-out notes, and the openers of the
// "Logística" menu.
#include <QList>
#include <memory>

#include "db/RecordSet.h"
#include "logistics/Albaranes.h"
#include "logistics/ImpresionAlbaranes.h"
#include "widgets/ListWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class TContextoSesion;

namespace logistics {

// Registers the list windows under the menu's component names.
void InstalaVentanasLogistica();

class TfrmLogisticaAlbaranesPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    TfrmLogisticaAlbaranesPrincipal(TipoAlbaran tipo, TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmLogisticaAlbaranesPrincipal() override;

    TipoAlbaran Tipo() const { return tipo_; }
    // Reopens the list with the year and date filters.
    void RefrescarRejilla();
    // The selected notes, in selection order (the focused one when none is selected).
    QList<TIdAlbaranLogistica> AlbaranesSeleccionados() const;
    // Prints the selected notes with the default format: preview for one, printer for more.
    void Imprimir();
    void ImprimirUnSoloDocumento();
    // "Otros formatos": the selected notes with a model chosen in the picker.
    void ImprimirOtrosFormatos();
    // "Listados": the listing dialog of the kind.
    void Listados();

    QComboBox* const anos;
    QCheckBox* const filtrarFecha;
    QDateEdit* const desde;
    QDateEdit* const hasta;

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    void closeEvent(QCloseEvent* e) override;
    // Enter in the grid opens the focused note of goods-in only.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void llenaAnos();
    void alAceptar(int ano, const QString& serie, int codigo);

    TipoAlbaran tipo_;
    TContextoSesion* sesion_;
    db::RecordSet lista_;
};

TfrmLogisticaAlbaranesPrincipal* AbreAlbaranesLogistica(TipoAlbaran tipo, TContextoSesion& sesion);

} // namespace logistics
