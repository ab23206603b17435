#pragma once
// One LoadingUnloadingDetails element of a unified document's container; owned by
// the message that read it.
#include <QDateTime>
#include <QString>

class TValenciaportLoadingUnloadingDetails {
public:
    QString LocationName;
    QString Reference;
    QString StreetAddress;
    QString City;
    QString PostalCode;
    QDateTime DateAndTimeContracting;
    QDateTime DateAndTimeActual;
    QString ContactName;
    QString ContactPhone;
    QString ContactEmail;
};
