#pragma once
// The receivers gps-sim can be: product id, software version, description,
// the protocol array of those that send one, and the data types that follow
// from it (or, for the units without an array, from the product table of
// the Garmin interface document). Also the random data that fills every
// field of a model's types.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/receiver.h"

namespace plotkeep::sim {

struct Protocol {
    char tag = 'A';  // P, L, A, D (T: a tag receivers send that hosts skip)
    std::uint16_t number = 0;
};

// The types a model speaks; 0 where it has no such protocol.
struct DataTypes {
    std::uint16_t waypoint = 0;     // 100-110
    std::uint16_t route = 0;        // 200, 201
    std::uint16_t routeHeader = 0;  // 200, 201, 202
    std::uint16_t routeLink = 0;    // 210 (A201)
    std::uint16_t track = 0;        // 300, 301, 302
    std::uint16_t trackHeader = 0;  // 310, 312 (A301, A302)
    std::uint16_t trackPoint = 0;   // 300, 301, 302
};

struct Model {
    std::string_view name;  // the word of --model
    std::uint16_t productId = 0;
    std::uint16_t software = 0;  // hundredths
    std::string_view description;
    // Sent as packet 253; empty for the units without one.
    std::vector<Protocol> protocols;
    // Identifier length and characters: upper-case letters and digits, or
    // mixed case in Windows-1252.
    std::size_t identifierLength = 6;
    bool mixedCase = false;
    std::size_t waypointCapacity = 500;
    // Products 13 and 41 as they always were (the receiver's first path).
    bool original = false;
};

// Every model, and the one of a name (nullptr when none has it).
const std::vector<Model>& models();
const Model* findModel(std::string_view name);

// The types of a model at a software version: from its protocol array, each
// D tag belonging to the A tag before it, or from the product table.
DataTypes typesOf(const Model& model, std::uint16_t software);

// Random data in the model's types, every field filled: waypoints of the
// identifier length and characters, with comments, altitudes (some
// unknown), depths, temperatures, symbols and times (some none); three
// routes of them (links between the points where the model has A201);
// a track of trackPoints points, several named tracks with new-track flags
// inside them where the model has track headers. Positions, counts and
// checksums that need DLE stuffing come often.
void fillWithModelData(ReceiverOptions& options, const Model& model, std::size_t trackPoints,
                       std::size_t waypoints, unsigned seed);

}  // namespace plotkeep::sim
