#pragma once
// "Digitalización": returned paperwork scanned in batches through SANE, or loaded from files,
// filed per trip by the QR code of the trip printouts (output/EscaneoMultiple.h).
#include "output/EscaneoMultiple.h"
#include "output/Escaner.h"
#include "output/ui/FrameDocumentos.h"

#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QStatusBar;
class TContextoSesion;

class TfrmEscaneoMultiple : public QWidget {
    Q_OBJECT
public:
    TfrmEscaneoMultiple(TContextoSesion& sesion, const TAjustesDocumentos& ajustes, QWidget* parent = nullptr);

    // Choice of the trip for pages met before the first code page; nothing = cancelled.
    std::function<std::optional<TViajeElegido>()> SeleccionaViaje;

    // "Cargar desde ficheros" with the files already chosen.
    void CargaFicheros(const QStringList& ficheros);
    // "Iniciar digitalización" with the chosen device.
    void Digitaliza();
    // Reads the device's paper sources into the feeder and duplex options.
    void CompruebaEscaner();

    QString Escaner;   // SANE device; empty: the first one found

    QCheckBox* Alimentador() const { return alimentador_; }
    QCheckBox* DobleCara() const { return dobleCara_; }
    QCheckBox* DocumentacionDevuelta() const { return devuelta_; }
    QCheckBox* GuardarPDF() const { return pdf_; }
    QCheckBox* UnificarPDF() const { return unificar_; }
    QCheckBox* ImagenesIntermedias() const { return intermedias_; }
    // "Modo:": "Nativo", "Fichero (No implementado)", "Memoria".
    QComboBox* Modo() const { return modo_; }
    // "Resolución:": the list of the scanner's resolutions, or a number box for a range.
    QComboBox* ListaResoluciones() const { return listaResoluciones_; }
    QSpinBox* NumeroResolucion() const { return numeroResolucion_; }
    // The resolution in use (dots per inch).
    int Resolucion() const;
    // Where "Guardar imágenes intermedias" writes (the shared documents folder by default).
    QString CarpetaIntermedias;
    QPlainTextEdit* Registro() const { return registro_; }
    QString Estado() const;

signals:
    // Each step the status bar shows ("Conectando con el escáner", "Página 1, 40%", ...).
    void EstadoCambiado(const QString& estado);

private:
    TLoteEscaneo nuevoLote();
    void estado(const QString& s);
    void log(const QString& s);
    void muestraImagen(const QImage& img);
    void seleccionarEscaner();
    void cargarDesdeFicheros();
    QString origenElegido() const;
    void muestraResoluciones(const TEscaner::Resoluciones& r);

    TContextoSesion* sesion_;
    TAjustesDocumentos ajustes_;
    QStringList origenes_;
    bool comprobado_ = false;
    QString ultimaCarpeta_;
    QCheckBox *alimentador_, *dobleCara_, *devuelta_, *factura_, *pdf_, *unificar_;
    QSpinBox* limite_;
    QCheckBox* intermedias_;
    QComboBox *modo_, *listaResoluciones_;
    QSpinBox* numeroResolucion_;
    QGroupBox* pruebas_;
    QPlainTextEdit* registro_;
    QLabel* imagen_;
    QStatusBar* barra_;
    QLabel* estado_;
};

// Brings the open window to the front or opens it (one at a time).
TfrmEscaneoMultiple* AbreEscaneoMultiple(TContextoSesion& sesion, const TAjustesDocumentos& ajustes);

// How the program lets the user pick a trip (its trip search window); without it the pages before
// the first code page are kept unfiled.
void InstalaSeleccionViajeEscaneo(std::function<std::optional<TViajeElegido>()> selecciona);

// Installs the opener "frmEscaneoMultiple" for the main window's menus, with the settings of
// the current company of the main data module.
void InstalaVentanaEscaneoMultiple();
