#pragma once
// The document store: DOCUMENTOS rows of a record and their files in the record kind's folder.
// A file is placed under its stored name only when the transaction that wrote its row commits;
// until then it waits beside it under a hidden temporary name, removed when the row is rolled
// back. Deleting and re-keying move or remove files the same way.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/RutasDocumentos.h"

namespace db {
class Connection;
class Transaction;
}

// Whether the record kind keeps a folder per year (its second key part).
bool TablaDocumentosAnual(const QString& origenTabla);
// Folder of one record's files: the kind's folder setting, plus the year folder for yearly kinds.
QString CarpetaRegistroDocumentos(const QString& rutaDocumentos, const QString& origenTabla, const QString& ano);
// The same from the company's folders; empty for a table outside the store.
QString CarpetaDocumentos(const TRutasDocumentos& rutas, const QString& origenTabla, const QString& ano);
// Stored file name: "F" + code + extension, or the legacy name of a carried-over document.
QString NombreFicheroDocumento(const QString& origenTabla, int codigo, const QString& codigoOld, int lineaOld,
                               const QString& extension);

// Where a stored file can be read now: the written file of a row not yet committed in this
// program, else the path itself.
QString RutaLecturaDocumento(const QString& ruta);

// One DOCUMENTOS row.
struct TDocumento {
    int Empresa = 0;
    int Codigo = 0;
    QString OrigenTabla;
    QString OrigenID[4];
    int Orden = 0;
    QString Extension;
    QString NombreOriginal;
    QString IdsTipoDocumento;
    QString Descripcion;
    bool AdjuntarAFactura = false;
    bool AdjuntarATransportista = false;
    bool AdjuntarACliente = false;
    bool AdjuntarAConductor = false;
    QString CodigoOld;   // empty for documents stored by this program
    int LineaOld = 0;

    QString NombreFichero() const
    {
        return NombreFicheroDocumento(OrigenTabla, Codigo, CodigoOld, LineaOld, Extension);
    }
    // The category codes of IDSTIPODOCUMENTO.
    QList<int> Categorias() const;
};

// The owning record: company under which the rows are kept, table and key parts as text.
struct TClaveDocumentos {
    int Empresa = 0;
    QString OrigenTabla;
    QString OrigenID[4];
};

// Restrictions of a listing: categories (codes joined by ","), and the attach flags that must be set.
struct TFiltroDocumentos {
    QString IdsTipo;
    bool Transportista = false;
    bool Conductor = false;
    bool Factura = false;
    bool Cliente = false;
};

// What the merger needs from the company when files are stored as PDF.
struct TOpcionesPDF {
    QString Autor;            // the company name
    QString ClavePropietario; // owner password of the stored PDF files; empty: not protected
    QString ClaveApertura;    // password offered to open protected input PDFs
};

// The documents of records, read and written in a transaction of the caller. Files follow the
// transaction (see the top of this file). Errors are raised as EVelmora with Spanish text, or
// as db::Error from the database.
class TAlmacenDocumentos {
public:
    // rutaDocumentos: the record kind's folder setting.
    TAlmacenDocumentos(db::Transaction& transaccion, QString rutaDocumentos);

    // Rows of the record in ORDEN order. A key part "*" does not restrict.
    QList<TDocumento> Lista(const TClaveDocumentos& clave, const TFiltroDocumentos& filtro = {}) const;
    std::optional<TDocumento> Lee(int empresa, int codigo) const;
    QString Carpeta(const TClaveDocumentos& clave) const;
    QString RutaFichero(const TDocumento& d) const;
    // Largest ORDEN of the record's rows, 0 when it has none.
    int UltimoOrden(const TClaveDocumentos& clave) const;

    // Adds a copy of `origen` as a new document (nombre: display name; extension with its dot).
    TDocumento AnadeFichero(const TClaveDocumentos& clave, const QString& origen, const QString& nombre,
                            const QString& extension);
    // Adds a document from bytes (dropped contents).
    TDocumento AnadeContenido(const TClaveDocumentos& clave, const QByteArray& contenido, const QString& nombre,
                              const QString& extension);
    // Replaces the file of an existing document (same display name chosen again).
    void SustituyeFichero(TDocumento& d, const QString& origen, const QString& nombre, const QString& extension);
    // Adds the merged PDF of `ficheros` as a new document.
    TDocumento AnadePDF(const TClaveDocumentos& clave, const QStringList& ficheros, const QString& nombre,
                        const QString& titulo, const TOpcionesPDF& pdf, bool adjuntarFactura);

    // Writes description, attach flags, categories and display name; rewrites the category rows.
    void Guarda(const TDocumento& d);
    // Deletes the row and its category rows; the file goes when the transaction commits.
    // The remaining rows of the record are numbered 1, 2, 3... in their order.
    void Elimina(const TDocumento& d);
    // Replaces the stored picture by a new one (rotation); placed when the transaction commits.
    void SustituyeContenido(const TDocumento& d, const QByteArray& contenido);
    // Moves every document of the record to the new key parts, renaming legacy files to the
    // current naming; the files move when the transaction commits.
    void CambiaCodigo(const TClaveDocumentos& clave, const QString nuevas[4]);

    db::Transaction& Transaccion() const { return *t_; }

private:
    TDocumento nuevo(const TClaveDocumentos& clave, const QString& nombre, const QString& extension);
    void inserta(const TDocumento& d);
    void escribeCategorias(const TDocumento& d);
    // Write data to a hidden file beside `destino` and return its path.
    QString preparaFichero(const QString& destino, const QByteArray& datos);
    QString preparaCopia(const QString& destino, const QString& origen);
    // Runs the row's statement; on success the file is placed over `destino` at commit (removed
    // at rollback), on failure at once.
    void conFichero(const QString& temporal, const QString& destino, const std::function<void()>& escribe);
    void alConfirmar(const QString& temporal, const QString& destino);
    // A file step that follows the transaction's commit, journaled in DOCUMENTOSPASOS in the same
    // transaction: 'M' moves `de` to `a`, 'B' deletes `de`. `temporal`: `de` is this
    // transaction's own file, removed if it rolls back.
    void trasConfirmar(char accion, const QString& de, const QString& a, bool temporal);

    db::Transaction* t_;
    QString ruta_;
};

// Finishes the document-store file steps whose rows were committed and whose files were not
// moved or deleted yet (the program stopped in between, or the step failed): run when a company
// is opened. Returns the steps finished; a step that still fails stays for the next time.
// Then removes, below the company's folders, the hidden files written for rows that were never
// committed: those of connections no longer attached that no journaled step names.
int TerminaPasosDocumentos(db::Connection& conexion, const TRutasDocumentos& rutas = {});
// Tests only: called with "confirmado" after a commit and before its file step, and "hecho"
// after the file step and before its journal row goes.
std::function<void(const char* paso)>& PasoAlmacenDocumentos();

// Adds files as documents of a record (scans, files chosen or dropped elsewhere), in the
// caller's transaction; the caller commits.
class TUtilDocumentos {
public:
    TUtilDocumentos(db::Transaction& transaccion, const TRutasDocumentos& rutas, TOpcionesPDF pdf);

    // Unified mode (GuardarPDF and UnificarPDF): one PDF for all files; else one document per file,
    // converted to PDF with GuardarPDF. Returns the ORDEN of the last row added, -1 when the list
    // is empty in the file-by-file mode.
    int AnadirDocumentos(const QStringList& Ficheros, int Empresa, const QString& OrigenTabla, const QString& OrigenID1,
                         const QString& OrigenID2, const QString& OrigenID3, const QString& OrigenID4,
                         bool AdjuntarFactura, bool GuardarPDF, bool UnificarPDF);

    static QString CalculaRutaFichero(const TRutasDocumentos& rutas, const QString& OrigenTabla,
                                      const QString& OrigenId2, int Codigo, const QString& CodigoOld, int LineaOld,
                                      const QString& Extension);

private:
    db::Transaction* t_;
    TRutasDocumentos rutas_;
    TOpcionesPDF pdf_;
};

// Lists of stored files to attach to e-mails; its own read-committed transaction.
class TDMDocumentos {
public:
    TDMDocumentos(db::Connection& conexion, int empresaCodigo, int empresaClientesEmpresa, TRutasDocumentos rutas);
    ~TDMDocumentos();

    void ObtenerListaDocumentos(QStringList& Ficheros, QStringList* Nombres, const QString& OrigenID1,
                                const QString& OrigenID2, const QString& OrigenID3, const QString& OrigenID4,
                                const QString& OrigenTabla, bool Transportista, bool Conductor, bool Factura,
                                bool Cliente);
    void ObtenerListaDocumentosFactura(QStringList& Ficheros, QStringList* Nombres, const QString& OrigenID1,
                                       const QString& OrigenID2, const QString& OrigenID3, const QString& OrigenID4);

private:
    void lista(QStringList& salida, QStringList* nombres, int empresa, const QString& tabla, const QString ids[4],
               const TFiltroDocumentos& filtro, bool sinRepetir);

    db::Connection* conexion_;
    int empresa_;
    int empresaClientes_;
    TRutasDocumentos rutas_;
};
