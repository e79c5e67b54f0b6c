// The update packet as it arrives from the network: the split, the marker
// and signature check, the reading of the update data into entries, and the
// version texts. Nothing here may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "updater/Json.h"
#include "updater/UpdateInformation.h"
#include "updater/UpdatePacket.h"
#include "updater/Versions.h"

namespace {

// The build's default public key; random packets are checked against it.
const QString kPublicKey = QStringLiteral(
    "30820122300D06092A864886F70D01010105000382010F003082010A0282010100AFAEE26E8CCDCF01AF17F1E502B989100E"
    "A1997225ECB8959A3331376C4C2AECF5A4D88FFF789F64F57E25AA2DAA77A954C84E5F68E6F9B7D83F61B631FE9512788946"
    "CF3266207854512F6176190278B4C630BB470A8B518F580C70FC9E8774BFAF4FE2ABFA88C5509E9C10330F47580914D3DE81"
    "A2586C96F9E189A1A82D2ED12D64E5273CDFC89FC81C7BBBF179CC491C9F1BA2A2695D09D424CCCF4CF5DCA3C0E91B536690"
    "D959D060D74A7EF122C830A71FCB5FE5E4B752FDDBC2F394D6C17F09CDC8A61B71BAE2C5754BA98B1C79F0B6E21B548E3501"
    "19D88C2C2AA6B3238AD27A819C1AAF1AC6DEF87F3EB1024E242C7BE43522AA5F0168113026B9790203010001");

void readEntries(const QByteArray& body) {
    Tarn::JSONItem data;
    try {
        data = Tarn::ParseJSON(body);
    } catch (const std::exception&) {
        return;
    }
    if (!data.is_array()) return;
    for (const Tarn::JSONItem& element : data) {
        try {
            Tarn::UpdateInformation entry(element);
            entry.IsValid();
            entry.StageCode();
            if (const auto binary = entry.PlatformBinarySameBitness()) {
                binary->FileName();
                binary->HasWellFormedHash();
            }
            entry.ConvertToJSON().dump();
            entry.VersionAsDouble();
            Tarn::VersionToDouble(entry.MinimumRequiredVersion);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray packet(reinterpret_cast<const char*>(data), qsizetype(size));
    Tarn::CheckPacket(packet, kPublicKey);
    const Tarn::PacketParts parts = Tarn::SeparatePacket(packet);
    Tarn::DecodeHex(QByteArrayView(parts.firstLine));
    Tarn::WithLineEnds(parts.body, "\r\n");
    try {
        Tarn::VersionToDouble(QString::fromUtf8(parts.firstLine));
    } catch (const std::exception&) {
    }
    readEntries(parts.body);
    return 0;
}
