#pragma once
// Returned paperwork in batches: pages are examined for the QR code of the trip printouts; a
// code page starts the group of the trip it names (and is not stored), the pages that follow
// are filed as documents of that trip and the trip is marked as documented.
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/RutasDocumentos.h"
#include "output/Documentos.h"
#include "output/Escaner.h"

namespace db {
class Connection;
class Transaction;
}

// The text of a QR code: "QMV-TTEv01-CCC-YYYY-NNNNN". Only the trip kind ("TTE") is known.
class TVelQRDecoder {
public:
    TVelQRDecoder() = default;
    explicit TVelQRDecoder(const QString& codigo) { setQRCode(codigo); }

    // Decodes the text. A key part that is not a number raises EVelmora and leaves no ids set.
    void setQRCode(const QString& codigo);
    const QString& QRCode() const { return qrCode_; }
    const QString& Tabla() const { return tabla_; }
    const QString& Id1() const { return id_[0]; }
    const QString& Id2() const { return id_[1]; }
    const QString& Id3() const { return id_[2]; }
    const QString& Id4() const { return id_[3]; }
    // "Id1-Id2-Id3-Id4", as logged.
    QString Ids() const;

private:
    QString qrCode_, tabla_, id_[4];
};

// The QR text of a trip: "QMV-TTEv01-" + company, year and code zero-padded to 3, 4 and 5.
QString TextoQRViaje(int empresa, int ano, int codigo);

// Result of examining one page.
struct TResultadoQR {
    std::optional<TVelQRDecoder> codigo; // a trip code was taken
    QString error;                       // a QMV code that could not be read: the reason
};

// Sharpens, straightens (search within 10 degrees) and thresholds the page (limiteBN 0..255),
// then reads its QR symbols with ZBar. Only a symbol whose text begins with "QMV" is taken.
// With `carpetaIntermedias` the page as read ("...-RAW.jpg") and as prepared ("...-BW.jpg") are
// written there, named by the time (yyyyMMdd'T'hhmmss.zzz); the folder is made when missing.
// Its steps go to `estado`: "Procesando imagen", "Analizando presencia de códigos QR", "Código QR
// <table> ID <ids> encontrado", and always at the end "Imagen procesada buscando QR".
TResultadoQR BuscaCodigoQR(const QImage& pagina, int limiteBN = 200,
                           const std::function<void(const QString&)>& registro = {},
                           const QString& carpetaIntermedias = {}, const std::function<void(const QString&)>& estado = {});
// The plainer reading of finished pictures: black and white at a threshold taken from the page
// itself, no sharpening nor straightening.
TResultadoQR BuscaCodigoQRSencillo(const QImage& pagina, const std::function<void(const QString&)>& registro = {},
                                   const QString& carpetaIntermedias = {},
                                   const std::function<void(const QString&)>& estado = {});
// Where the intermediate pictures go: the shared documents folder + "Quenvar/Velmora/Digitalización/".
QString CarpetaImagenesIntermedias();
// The threshold between black and white that best splits the page's grey levels.
int UmbralAutomatico(const QImage& pagina);
// The skew angle of a page in degrees (within 10, at 0.1-degree steps).
double AnguloInclinacion(const QImage& pagina);

// How scanned pages are handed over: "Nativo" (a finished picture, kept in the temporary folder
// and read the plainer way), "Fichero" (each page a TIFF file in the temporary folder, read from
// it), "Memoria" (the page examined in memory and kept only when it carries no code).
enum class TModoEscaneo { Nativo, Fichero, Memoria };

struct TOpcionesEscaneo {
    bool DocumentacionDevuelta = true;
    bool AdjuntarFactura = true;
    bool GuardarPDF = true;
    bool UnificarPDF = true;
    int LimiteBN = 200;
    TModoEscaneo Modo = TModoEscaneo::Memoria;
    int Resolucion = 0;            // dots per inch asked of the scanner; 0: its own
    QString CarpetaIntermedias;    // intermediate pictures of the reading; empty: none
};

struct TViajeElegido {
    int Empresa = 0, Ano = 0, Codigo = 0;
};

// One batch of pages. Pages without a code wait in a list (files) until the next code page or
// the end of the batch files them under the current code, or under the trip the user picks
// for pages met before the first code page. Filing and marking share one transaction: a group
// is filed whole or not at all, and a group that cannot be filed keeps its page files.
class TLoteEscaneo {
public:
    TLoteEscaneo(db::Connection& conexion, TRutasDocumentos rutas, TOpcionesPDF pdf, TOpcionesEscaneo opciones);

    // Asked for pages before the first code page; nothing = cancelled.
    std::function<std::optional<TViajeElegido>()> SeleccionaViaje;
    std::function<void(const QString&)> Registro;     // log lines
    std::function<void(const QString&)> Aviso;        // warnings for the user
    std::function<void(const QString&)> Estado;       // the step of a page's reading (BuscaCodigoQR)
    std::function<void(const QImage&)> Imagen;        // each scanned page as it arrives (EscaneaLote)

    // A page kept in a file (a scan in the temporary folder when `temporal`, else the user's own
    // file, never deleted). A code page files the pending pages and becomes the current code.
    // Returns false when a filing failed.
    bool Pagina(const QString& fichero, bool temporal);
    // A scanned page: kept as "Escaneado-yyyyMMdd-hhmmss-N.jpg" in `carpetaTemporal` unless it
    // carries a code.
    bool Pagina(const QImage& imagen, const QString& carpetaTemporal);
    // A finished picture from the scanner: kept as "Escaneado-yyyyMMdd-hhmmss-N.jpg" in
    // `carpetaTemporal` first, read the plainer way, removed when it carries a code.
    bool PaginaNativa(const QImage& imagen, const QString& carpetaTemporal);
    // A page handed over as a file: written as "Escaneado-yyyyMMdd-hhmmss-N.tif" in
    // `carpetaTemporal` and taken from there like a scanned page file.
    bool PaginaFichero(const QImage& imagen, const QString& carpetaTemporal);
    // Files the last group. Returns false when a filing failed.
    bool Termina();

    // Keeps the pending pages unfiled (a scan broken off).
    void Conserva();

    // Page files of groups that could not be filed (cancelled choice, failure, unknown trip).
    const QStringList& PaginasConservadas() const { return conservadas_; }
    int Paginas() const { return paginas_; }
    const TOpcionesEscaneo& Opciones() const { return opciones_; }

private:
    bool codigoPagina(const TResultadoQR& r);
    QString nombreTemporal(const QString& carpeta, const char* extension) const;
    void guarda(const QImage& imagen, const QString& fichero, const char* formato) const;
    bool ArchivaPaginas();
    TRutasDocumentos rutasEmpresa(db::Transaction& t, int empresa) const;
    void log(const QString& s) const;

    db::Connection* conexion_;
    TRutasDocumentos rutas_;
    TOpcionesPDF pdf_;
    TOpcionesEscaneo opciones_;
    std::optional<TVelQRDecoder> actual_;
    QStringList pendientes_;
    QList<bool> temporales_;
    QStringList conservadas_;
    int paginas_ = 0;
};

// Scans a batch with a SANE device (and paper source, e.g. its feeder or duplex feeder) at the
// batch's resolution, handing the pages over in the batch's mode, keeping each page without a
// code in `carpetaTemporal`, and files the last group.
// A scan that breaks off keeps its unfiled pages and raises EVelmora (EEscaner for the scanner's
// own failures). `avance` follows the scan (TEscaner::Escanea). Returns false when a filing failed.
bool EscaneaLote(TLoteEscaneo& lote, const QString& dispositivo, const QString& origen, const QString& carpetaTemporal,
                 const TEscaner::Avance& avance = {});
