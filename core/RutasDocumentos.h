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
