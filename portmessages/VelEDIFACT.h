#pragma once
// Reads received EDIFACT interchanges (IFCSUM orders) into the interchange objects and
// writes interchanges of IFTSTA status and INVOIC invoice messages.
#include "portmessages/VelEDIFACT_Intercambio.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string_view>

class Currency;
class QIODevice;
class TEDIFACT_IFTSTA;
class TEDIFACT_INVOIC;

// A reading or writing failure; the text is the Spanish message for the user.
class EdifactError : public std::runtime_error {
public:
    explicit EdifactError(const QString& mensaje);
    QString mensaje() const { return QString::fromUtf8(what()); }
};

class TVelEDIFACT {
public:
    // Inputs larger than this are refused before parsing.
    static constexpr qsizetype TamanoMaximo = 64 * 1024 * 1024;
    // At most this many messages, consignments and contacts are read from one interchange.
    static constexpr int ObjetosMaximos = 200000;
    // Size of each read of ProcesaFichero and ProcesaDispositivo.
    static constexpr qsizetype TamanoTrozo = 1024 * 1024;

    TVelEDIFACT();

    // The interchange as text: the input of ProcesaMensaje when set last (bytes read are
    // decoded on the first call after the read), and the output of GeneraMensajeTexto
    // (one segment per line, CR LF after each).
    const QString& MensajeTexto() const;
    void setMensajeTexto(const QString& texto);

    // The interchange as received bytes: decoded by the character set named in UNB
    // (UNOC is ISO 8859-1). After GeneraMensajeTexto: the text encoded as UNOC.
    QByteArray MensajeDatos() const;
    void setMensajeDatos(const QByteArray& datos);

    // The interchange filled by ProcesaMensaje or written by GeneraMensajeTexto;
    // the caller owns it and keeps it alive while this object uses it.
    TEDIFACT_Intercambio* EDIFACT() const { return edifact_; }
    void setEDIFACT(TEDIFACT_Intercambio* intercambio) { edifact_ = intercambio; }

    // Service characters of the last read (defaults unless the text began with UNA).
    // Writing always uses the defaults, as the written text carries no UNA.
    QChar SeparadorDatoCompuesto() const { return QChar::fromLatin1(separadorDatoCompuesto_); }
    QChar SeparadorDato() const { return QChar::fromLatin1(separadorDato_); }
    QChar SeparadorDecimal() const { return QChar::fromLatin1(separadorDecimal_); }
    QChar CaracterEscape() const { return QChar::fromLatin1(caracterEscape_); }
    QChar SeparadorSegmento() const { return QChar::fromLatin1(separadorSegmento_); }

    // Fills EDIFACT from the input; throws EdifactError at the first error.
    void ProcesaMensaje();
    // Fills EDIFACT from the file, read a chunk at a time and never held whole; reads exactly
    // as ProcesaMensaje reads the same bytes. Keeps no copy: MensajeTexto and MensajeDatos
    // are empty afterwards. Throws EdifactError as ProcesaMensaje does, and when the file
    // cannot be read.
    void ProcesaFichero(const QString& ruta);
    // The same from an open device, from its position to its end, `trozo` bytes per read.
    void ProcesaDispositivo(QIODevice& dispositivo, qsizetype trozo = TamanoTrozo);
    // Writes MensajeTexto from EDIFACT; throws EdifactError for an unknown message kind.
    void GeneraMensajeTexto();

    int Segmentos() const { return segmentos_; } // segments written by the last write
    int Mensajes() const { return mensajes_; }   // messages written by the last write

    // Text helpers of the reader and writer, public for their callers and tests.
    static QDateTime LeeFechaHora(const QString& texto, const QString& formato);
    static QString FechaHoraToTexto(const QDateTime& fechaHora, const QString& formato);
    static QString FechaToTexto(const QDate& fecha);        // yymmdd
    static QString FechaCompletaToTexto(const QDate& fecha); // ccyymmdd (qualifier 102)
    static QString ImporteToTexto(const Currency& importe);  // "0.00"

private:
    std::optional<size_t> leeCabecera(std::string_view texto, bool fin);
    void escribeSegmento(const QStringList& elementos);
    int segmentosMensaje() const; // segments of the message being written, its UNT included
    void generaIFTSTA(const TEDIFACT_IFTSTA& m);
    void generaINVOIC(const TEDIFACT_INVOIC& m);

    mutable QString mensajeTexto_;
    // Character set of the bytes read, while their text form is still to be decoded.
    mutable QByteArray juegoTexto_;
    QByteArray mensajeDatos_;
    bool entradaEnBytes_ = false;
    int segmentos_ = 0;
    int mensajes_ = 0;
    TEDIFACT_Intercambio* edifact_ = nullptr;
    char separadorDatoCompuesto_ = ':';
    char separadorDato_ = '+';
    char separadorDecimal_ = '.';
    char caracterEscape_ = '?';
    char separadorSegmento_ = '\'';
    QString salida_;       // text being written, handed over whole when complete
    int inicioMensaje_ = 0; // segment number of the current message's UNH
};
