#pragma once
// The logical connections of a CAPI application: one per call, from its CONNECT_IND until its
// DISCONNECT_IND, with the physical link (PLCI), the B3 connection (NCCI) and its state.

#include <cstdint>
#include <memory>
#include <vector>

// An outgoing B3 data block; the program queues none (it never sends data on a call).
struct TB3DataBlock {
  uint16_t Handle = 0;
  uint16_t Length = 0;
  void* Data = nullptr;
  uint16_t Flags = 0;
  bool Sent = false;
};
using TB3DataQueue = std::vector<TB3DataBlock>;

// Connection states (a set of bits in the standard's tradition, used one at a time).
enum : uint16_t {
  CapiStateNoCall = 0,
  CapiStateSetUp = 1,        // CONNECT_IND, successful CONNECT_CONF
  CapiStateActive = 2,       // CONNECT_ACTIVE_IND
  CapiStateB3SetUp = 4,      // CONNECT_B3_IND, successful CONNECT_B3_CONF
  CapiStateB3Active = 8,     // CONNECT_B3_ACTIVE_IND
  CapiStateB3DisconnectConfirmed = 16,  // DISCONNECT_B3_CONF
  CapiStateB3Cleared = 32,   // DISCONNECT_B3_IND
};

// Directions and disconnect initiators.
enum : uint16_t { CapiDirectionNone = 0, CapiDirectionOutgoing = 1, CapiDirectionIncoming = 2 };
enum : uint16_t { CapiInitiatorNone = 0, CapiInitiatorLocal = 1, CapiInitiatorRemote = 2 };

class TConnection {
 public:
  uint32_t Id = 0;
  // Setting the PLCI sets the controller to its low byte.
  uint32_t PLCI() const { return FPLCI; }
  void SetPLCI(uint32_t plci) {
    FPLCI = plci;
    Controller = uint8_t(plci);
  }
  uint8_t Controller = 0;
  uint32_t NCCI = 0;
  void* Owner = nullptr;  // the object handling the call
  uint16_t Direction = CapiDirectionNone;
  uint16_t DisconnectInitiator = CapiInitiatorNone;
  uint16_t State = CapiStateNoCall;
  TB3DataQueue DataQueue;
  bool Sending = false;

 private:
  friend class TConnections;
  TConnection() = default;
  uint32_t FPLCI = 0;
};

class TConnections {
 public:
  TConnections() = default;
  TConnections(const TConnections&) = delete;
  TConnections& operator=(const TConnections&) = delete;

  // A new connection, all fields 0, with the next id: the highest id in the list + 1 (1 for an
  // empty list, and 1 again after 0x7FFFFFFE).
  TConnection* Add();
  // Frees the connection and clears the reference; nothing for one not in the list.
  void Remove(TConnection*& connection);
  // Whether the reference is in the list; clears it when not.
  bool IsValid(TConnection*& connection) const;
  TConnection* FindByPLCI(uint32_t plci) const;
  TConnection* FindByNCCI(uint32_t ncci) const;
  TConnection* FindById(uint32_t id) const;
  TConnection* FindByOwner(const void* owner) const;
  int Count() const { return int(FItems.size()); }
  TConnection* Items(int index) const { return FItems.at(size_t(index)).get(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TConnection>> FItems;
};
