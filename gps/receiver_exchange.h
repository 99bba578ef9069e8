#pragma once
// What the download and the upload both ask of a receiver before their
// transfer: its product data, its protocol array where it sends one, and
// whether it offers the transfer at all.

#include <optional>
#include <string>
#include <utility>

#include "formats/garmin_records.h"
#include "gps/capabilities.h"
#include "gps/garmin_link.h"
#include "gps/packets.h"

namespace plotkeep::gps {

enum class Transfer { waypoints, routes, track };

// Every packet but an ACK is acknowledged: a receiver waits for it.
void passOver(GarminLink& link, const Packet& packet);

// The answer to a product request: its ACK, maybe extended product data
// (248) and other packets first, each passed over, then the product data.
formats::garmin::ProductData awaitProductData(GarminLink& link);

// The protocol array that follows the ACK of the product data, within the
// link's limit: a receiver not in the table of those without one must
// send it.
Bytes awaitProtocolArray(GarminLink& link);

// Why a receiver cannot take or give the transfer: what it lacks and, for
// a unit that gives realtime positions only, what it offers instead;
// nothing when it can.
std::optional<std::pair<std::string, std::string>> notOffered(const Capabilities& c,
                                                              Transfer transfer);

}  // namespace plotkeep::gps
