/*
 * Holds the values of one outgoing message as public members that double as Qt properties. A
 * caller constructs the object, fills the inherited header fields and the ones here, directly or
 * by property name, and then calls GeneraXML; no document exists before that call. Reading is not
 * specialised: the inherited ProcesaXML would load a text and fill header fields only.
 */
#pragma once
// The outgoing inland transport details message (root InlandTransportDetails): the truck,
// driver, seals and times of a container's release and acceptance, in the element tree the
// Valencia message of the same name uses.
#include "portmessages/PorticMensaje.h"

// Each value is declared twice, as a member and as a Q_PROPERTY; both must be kept in step for
// publishedNames and publishedValue to see it. The order of the property lines sets the order of
// those names, but not that of the XML elements, which GeneraXML fixes in its own code.
class TPorticITD : public TPorticMensaje {
    Q_OBJECT
    Q_PROPERTY(QString PCSDocumentNumber MEMBER PCSDocumentNumber)
    Q_PROPERTY(QString Remark MEMBER Remark)
    Q_PROPERTY(QString TransportOperator_PCSCode MEMBER TransportOperator_PCSCode)
    Q_PROPERTY(QString TransportOperator_Name MEMBER TransportOperator_Name)
    Q_PROPERTY(QString TransportOperator_NationalIdentityNumber MEMBER TransportOperator_NationalIdentityNumber)
    Q_PROPERTY(QString TransportOperator_DocumentReference MEMBER TransportOperator_DocumentReference)
    Q_PROPERTY(QString TransportOperator_StreetAddress MEMBER TransportOperator_StreetAddress)
    Q_PROPERTY(QString TransportOperator_City MEMBER TransportOperator_City)
    Q_PROPERTY(QString TransportOperator_PostalCode MEMBER TransportOperator_PostalCode)
    Q_PROPERTY(QString TransportOperator_Contact1_Name MEMBER TransportOperator_Contact1_Name)
    Q_PROPERTY(QString TransportOperator_Contact1_Phone MEMBER TransportOperator_Contact1_Phone)
    Q_PROPERTY(QString TransportOperator_Contact1_Email MEMBER TransportOperator_Contact1_Email)
    Q_PROPERTY(QString TransportOperator_Contact1_Fax MEMBER TransportOperator_Contact1_Fax)
    Q_PROPERTY(int Container1_ItemNumber MEMBER Container1_ItemNumber)
    Q_PROPERTY(QString Container1_PlateNumber MEMBER Container1_PlateNumber)
    Q_PROPERTY(QString LoadingUnloading1_LocationName MEMBER LoadingUnloading1_LocationName)
    Q_PROPERTY(QString LoadingUnloading1_City MEMBER LoadingUnloading1_City)
    Q_PROPERTY(QDateTime LoadingUnloading1_ActualDateAndTime MEMBER LoadingUnloading1_ActualDateAndTime)
    Q_PROPERTY(QString TransportAgent_PCSCode MEMBER TransportAgent_PCSCode)
    Q_PROPERTY(QString TransportAgent_Name MEMBER TransportAgent_Name)
    Q_PROPERTY(QString TransportAgent_NationalIdentityNumber MEMBER TransportAgent_NationalIdentityNumber)
    Q_PROPERTY(QString TransportAgent_DocumentReference MEMBER TransportAgent_DocumentReference)
    Q_PROPERTY(QString TransportAgent_StreetAddress MEMBER TransportAgent_StreetAddress)
    Q_PROPERTY(QString TransportAgent_City MEMBER TransportAgent_City)
    Q_PROPERTY(QString TransportAgent_PostalCode MEMBER TransportAgent_PostalCode)
    Q_PROPERTY(QString TransportAgent_Contact1_Name MEMBER TransportAgent_Contact1_Name)
    Q_PROPERTY(QString TransportAgent_Contact1_Phone MEMBER TransportAgent_Contact1_Phone)
    Q_PROPERTY(QString TransportAgent_Contact1_Email MEMBER TransportAgent_Contact1_Email)
    Q_PROPERTY(QString TransportAgent_Contact1_Fax MEMBER TransportAgent_Contact1_Fax)
    Q_PROPERTY(QDateTime ReleaseDetails_EstimatedDateAndTime MEMBER ReleaseDetails_EstimatedDateAndTime)
    Q_PROPERTY(QString ReleaseDetails_VoyageNumber MEMBER ReleaseDetails_VoyageNumber)
    Q_PROPERTY(QString ReleaseDetails_TruckPlateNumber MEMBER ReleaseDetails_TruckPlateNumber)
    Q_PROPERTY(QString ReleaseDetails_TrailerPlateNumber MEMBER ReleaseDetails_TrailerPlateNumber)
    Q_PROPERTY(QString ReleaseDetails_DriverName MEMBER ReleaseDetails_DriverName)
    Q_PROPERTY(QString ReleaseDetails_DriverNationalID MEMBER ReleaseDetails_DriverNationalID)
    Q_PROPERTY(QString ReleaseDetails_DriverPhone MEMBER ReleaseDetails_DriverPhone)
    Q_PROPERTY(QString ReleaseDetails_SealProvider MEMBER ReleaseDetails_SealProvider)
    Q_PROPERTY(QString ReleaseDetails_SealValue MEMBER ReleaseDetails_SealValue)
    Q_PROPERTY(QDateTime AcceptanceDetails_EstimatedDateAndTime MEMBER AcceptanceDetails_EstimatedDateAndTime)
    Q_PROPERTY(QString AcceptanceDetails_VoyageNumber MEMBER AcceptanceDetails_VoyageNumber)
    Q_PROPERTY(QString AcceptanceDetails_TruckPlateNumber MEMBER AcceptanceDetails_TruckPlateNumber)
    Q_PROPERTY(QString AcceptanceDetails_TrailerPlateNumber MEMBER AcceptanceDetails_TrailerPlateNumber)
    Q_PROPERTY(QString AcceptanceDetails_DriverName MEMBER AcceptanceDetails_DriverName)
    Q_PROPERTY(QString AcceptanceDetails_DriverNationalID MEMBER AcceptanceDetails_DriverNationalID)
    Q_PROPERTY(QString AcceptanceDetails_DriverPhone MEMBER AcceptanceDetails_DriverPhone)
    Q_PROPERTY(QString AcceptanceDetails_SealProvider MEMBER AcceptanceDetails_SealProvider)
    Q_PROPERTY(QString AcceptanceDetails_SealValue MEMBER AcceptanceDetails_SealValue)

public:
    // Leaves the texts empty, the item number at 0 and the dates at the zero date, the state in
    // which optional elements are omitted.
    TPorticITD();
    ~TPorticITD() override;

    // Builds the message from the properties and returns its text (indented, CR LF); XMLDoc
    // and Raiz then hold the built document. Building again replaces it.
    QString GeneraXML();

    // The document number gets its element even when empty; the remark gets one only when it has
    // text.
    QString PCSDocumentNumber, Remark;
    // The party written under Parties with the type TRANSPORT_OPERATOR. Unlike the agent below, it
    // does not depend on its PCS code: the group is always started.
    QString TransportOperator_PCSCode, TransportOperator_Name, TransportOperator_NationalIdentityNumber,
        TransportOperator_DocumentReference, TransportOperator_StreetAddress, TransportOperator_City,
        TransportOperator_PostalCode, TransportOperator_Contact1_Name, TransportOperator_Contact1_Phone,
        TransportOperator_Contact1_Email, TransportOperator_Contact1_Fax;
    // Written in every message as a decimal number, so a value nobody set goes out as 0.
    int Container1_ItemNumber = 0;
    // Cut to 11 characters on writing: a plate of 13 loses its last two. The member itself keeps
    // the full text.
    QString Container1_PlateNumber;
    // The name is the switch for the loading group: while it is empty, neither the city nor the
    // date below is sent. The city is cut to 35 characters.
    QString LoadingUnloading1_LocationName, LoadingUnloading1_City;
    // Left out of the group while it is the zero date, even if the location name is present.
    QDateTime LoadingUnloading1_ActualDateAndTime;
    // The agent is optional as a whole. TransportAgent_PCSCode decides: if it is empty, the other
    // ten fields are ignored.
    QString TransportAgent_PCSCode, TransportAgent_Name, TransportAgent_NationalIdentityNumber,
        TransportAgent_DocumentReference, TransportAgent_StreetAddress, TransportAgent_City,
        TransportAgent_PostalCode, TransportAgent_Contact1_Name, TransportAgent_Contact1_Phone,
        TransportAgent_Contact1_Email, TransportAgent_Contact1_Fax;
    // Starts at the zero date of PorticUtil::FechaCero, which means that no time has been given.
    QDateTime ReleaseDetails_EstimatedDateAndTime;
    // Listed in the order in which GeneraXML passes them to itd::Terminal: voyage, truck, trailer,
    // driver, seal. A field added there must be added to both the release and the acceptance
    // lists.
    QString ReleaseDetails_VoyageNumber, ReleaseDetails_TruckPlateNumber, ReleaseDetails_TrailerPlateNumber,
        ReleaseDetails_DriverName, ReleaseDetails_DriverNationalID, ReleaseDetails_DriverPhone,
        ReleaseDetails_SealProvider, ReleaseDetails_SealValue;
    // Independent of the release time; nothing compares the two or copies one to the other.
    QDateTime AcceptanceDetails_EstimatedDateAndTime;
    // The same set of fields as for the release. A truck or driver that does both must be filled
    // in twice, since no value is taken over from the release fields.
    QString AcceptanceDetails_VoyageNumber, AcceptanceDetails_TruckPlateNumber, AcceptanceDetails_TrailerPlateNumber,
        AcceptanceDetails_DriverName, AcceptanceDetails_DriverNationalID, AcceptanceDetails_DriverPhone,
        AcceptanceDetails_SealProvider, AcceptanceDetails_SealValue;
};
