#pragma once
// The folders of a company's document store: the root, the company's folder under it and one
// folder per record kind.
#include <QString>

// Folders of a company's document store, one per record kind. Each folder ends in "/".
struct TRutasDocumentos {
    QString RutaImagenesSimple;   // the company setting RUTAIMAGENES
    QString RutaImagenes;         // RutaImagenesSimple + company code + "/"
    QString RutaDocumentosViajes, RutaDocumentosGrupajes, RutaDocumentosClientes, RutaDocumentosAlbaranes,
        RutaDocumentosLogisticaEntrada, RutaDocumentosLogisticaSalida, RutaDocumentosTransportistas,
        RutaDocumentosProveedores, RutaDocumentosVehiculos, RutaDocumentosConductores, RutaDocumentosAlbEntrada,
        RutaDocumentosFacRecibidas, RutaDocumentosFacturas, RutaDocumentosBancos, RutaDocumentosEmpresa,
        RutaDocumentosLogistica;

    // The tree of company `empresa` under the root folder; empty settings for an empty root.
    static TRutasDocumentos DesdeRaiz(const QString& rutaImagenesSimple, int empresa);
    // Creates every folder; false (with the folder that failed) when one cannot be made.
    bool Crea(QString* carpetaFallida = nullptr) const;
    // The folder setting of a record kind; empty for a table outside the store.
    QString Carpeta(const QString& origenTabla) const;

    bool operator==(const TRutasDocumentos&) const = default;
};

// The folders of a company's documents, backups and EDI files the program and the demo tool
// give a company: "Documentos", "Copias" and "EDI" under one folder.
struct TCarpetasEmpresa {
    QString Documentos, Copias, EDI;

    // That folder for a transport database at `rutaBaseDatos`: beside a data folder named "Datos"
    // (so the program's data folder by default), else in the folder chosen for the database,
    // never above it. Empty (a database on a server): the program's data folder.
    static QString Raiz(const QString& rutaBaseDatos);
    static TCarpetasEmpresa En(const QString& raiz);
    // Creates the three folders; throws EVelmora "No se puede crear la carpeta …" for one that
    // cannot be made.
    void Crea() const;
};
