/*
 * Declares a message whose fields are plain public members that are also Qt properties of the same
 * name, so code can use them directly or through publishedNames and publishedValue of the base
 * class. An object is normally obtained already filled, from CreateXML for the full content or
 * from CreateBasico for the little needed to identify it.
 */
#pragma once
// Portic acknowledgement: the acknowledged message's references, the release
// and acceptance details of container 1, remarks and error descriptions.
#include "portmessages/PorticMensaje.h"

// A field needs both its member and its Q_PROPERTY line; without the latter the lookup by name
// does not see it. The order of the property lines is the order publishedNames returns, after the
// header ones.
class TPorticACK : public TPorticMensaje {
    Q_OBJECT
    Q_PROPERTY(QString Header_Function MEMBER Header_Function)
    Q_PROPERTY(QString MessageNumber MEMBER MessageNumber)
    Q_PROPERTY(QString MessageType MEMBER MessageType)
    Q_PROPERTY(QString PCSDocumentNumber MEMBER PCSDocumentNumber)
    Q_PROPERTY(QString SenderDocumentReference MEMBER SenderDocumentReference)
    Q_PROPERTY(QDateTime ClosingTimeValidDate MEMBER ClosingTimeValidDate)
    Q_PROPERTY(QString Container1_Release_PCSDocumentNumber MEMBER Container1_Release_PCSDocumentNumber)
    Q_PROPERTY(QDateTime Container1_Release_ClosingTimeValidDate MEMBER Container1_Release_ClosingTimeValidDate)
    Q_PROPERTY(QString Container1_Release_BarCode MEMBER Container1_Release_BarCode)
    Q_PROPERTY(QString Container1_Release_LocatorCode MEMBER Container1_Release_LocatorCode)
    Q_PROPERTY(QString Container1_Acceptance_PCSDocumentNumber MEMBER Container1_Acceptance_PCSDocumentNumber)
    Q_PROPERTY(QDateTime Container1_Acceptance_ClosingTimeValidDate MEMBER Container1_Acceptance_ClosingTimeValidDate)
    Q_PROPERTY(QString Container1_Acceptance_BarCode MEMBER Container1_Acceptance_BarCode)
    Q_PROPERTY(QString Container1_Acceptance_LocatorCode MEMBER Container1_Acceptance_LocatorCode)
    Q_PROPERTY(QString Remark MEMBER Remark)
    Q_PROPERTY(QString ErrorDescription MEMBER ErrorDescription)

public:
    TPorticACK();
    ~TPorticACK() override;

    // Hides the function of the same name in the base class, which would build a plain
    // TPorticMensaje and read only its header.
    static std::unique_ptr<TPorticACK> CreateXML(const QString& xml) { return createXML<TPorticACK>(xml); }
    // Loads the text and reads only the header (with its date) and the PCS
    // document number; leaves the strict switch as it is.
    static std::unique_ptr<TPorticACK> CreateBasico(const QString& xml);

    void ProcesaXML(const QString& xml) override;

    QString Header_Function;
    QString MessageNumber;
    QString MessageType;
    // This number comes from the references of the message; container 1 has its own for release
    // and acceptance.
    QString PCSDocumentNumber;
    QString SenderDocumentReference;
    QDateTime ClosingTimeValidDate;
    // Reading a second text without this group keeps the values of the first, so use a new object
    // for each message.
    QString Container1_Release_PCSDocumentNumber;
    QDateTime Container1_Release_ClosingTimeValidDate;
    QString Container1_Release_BarCode;
    QString Container1_Release_LocatorCode;
    QString Container1_Acceptance_PCSDocumentNumber;
    QDateTime Container1_Acceptance_ClosingTimeValidDate;
    QString Container1_Acceptance_BarCode;
    QString Container1_Acceptance_LocatorCode;
    QString Remark;
    QString ErrorDescription;
};
