#pragma once
// A received Portic message read once through its typed binding: the transport instructions
// (IFTMINE03, IFTMIN2I05, IFTMINT03), the container announcement (COPARNE01) and the
// application error (APERAK). The trip mapper and the connection service's queue both work
// on this record, so a message is parsed once wherever it is used. A missing element never
// makes the reading fail: it reads as empty text (a missing group as an empty one).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "portmessages/PorticUtil.h"

// One party of the party groups, in document order.
struct TPartePortic {
    QString calificador, id;
    QString nombre;       // the name line; the transfer rendering's lines joined and trimmed
    QString calle;        // export and import only
    QString poblacion, codigoPostal, pais;
    bool sinLineas = false;  // transfer rendering: its trcd_name.and.address holds no name line
};

// A coded text of the header (subject, code, text).
struct TTextoPortic {
    QString tema, codigo, texto;
    bool sinLineas = false;  // transfer rendering: its trcd_text.literal holds no text line
};

// A qualified value: a reference (qualifier, number) or a date (qualifier, EDI text).
struct TCalificadoPortic {
    QString calificador, valor;
};

struct TMensajePortic {
    PorticUtil::TPtTipoMensaje tipo = PorticUtil::TPtTipoMensaje::IFTMINE03;
    QString raiz;

    // Header: interchange, message header and beginning of message of the EDIFACT kinds; for
    // an APERAK its doc_header and message/cabecera.
    QString emisor, receptor, numeroMensaje, tipoMensaje, funcion, numeroDocumento;
    TCalificadoPortic fechaCabecera;     // the header's date (an APERAK's fechaDocumento, no qualifier)

    // Transport instructions.
    QList<TTextoPortic> textos;          // header free texts, in order
    QList<TCalificadoPortic> referencias; // every GROUP3 reference, in order
    QList<TCalificadoPortic> fechas;     // GROUP8 dates, in order (one in the transfer rendering)
    QList<TPartePortic> partes;          // GROUP11, in order
    int equipos = 0;                     // GROUP37 elements the message carries
    QString contenedor, tipoISO, precinto, medidaCodigo, medidaValor; // the first GROUP37
    QString mercancia, bultos;           // GROUP18 (export and import)

    // APERAK.
    QString agenteNIF, agenteNombre;     // message/contacto/nombreYDireccion: nif, first nombre
    bool agenteConNombre = false;        // at least one nombre
    QString documentoReferenciado;       // message/cabecera/referenciasDocumento/numeroDocumento

    bool esInstruccion() const;
    bool traslado() const { return tipo == PorticUtil::TPtTipoMensaje::IFTMINT03; }
    // The last reference with the qualifier (empty when none).
    QString referencia(const QString& calificador) const;
    // Every date of each qualifier in turn applied to one running value, which starts at the
    // zero date-time (PorticUtil::FechaEDIToDateTime: a date alone keeps the time held, a time
    // alone the date).
    QDateTime fecha(const QStringList& calificadores) const;
};

// Parses the text and reads it by its root. Text that is not XML raises XmlError; a root
// that is no message kind raises PorticError "Tipo de mensaje desconocido."; an
// "Acknowledgment" is read with its root only.
TMensajePortic LeeMensajePortic(const QString& xml);
