#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarvo::catalog {

// One product row found on the barcode web site.
struct BarcodeSiteHit {
    QString barcode; // digits only
    QString name;
    double price = 0; // not negative
    QString category = QStringLiteral("Genel");
    int vatRate = 10;
    bool operator==(const BarcodeSiteHit&) const = default;
};

// One product found by the barcode search API.
struct CloudBarcodeHit {
    QString barcode; // the trimmed code that was asked
    QString name;
    double price = 0;
    bool operator==(const CloudBarcodeHit&) const = default;
};

// The first table row of the site's result page whose barcode is the code, with a name and a readable
// price; none when the page says the code is unknown.
std::optional<BarcodeSiteHit> parseBarcodeBankPage(const QString& code, const QString& page);
// Name and price of the API's JSON answer; none unless both are there.
std::optional<CloudBarcodeHit> parseBarcodeBankJson(const QString& code, const QByteArray& body);
// The first non-blank of the product's localised and generic names, trimmed.
std::optional<QString> pickOpenFoodFactsName(const QJsonObject& product);
// The product name of an Open Food Facts answer, or none (status other than 1, no product, no name).
std::optional<QString> parseOpenFoodFactsAnswer(const QString& body);
// An integer as it is, else its text as an integer; 10 when that fails.
int parseVatRate(const QVariant& value);

} // namespace tarvo::catalog
