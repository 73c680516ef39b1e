// Any bytes as a received CAPI message: reading them must stay within them. The bytes are
// copied into a buffer of their exact size, so that a read past the end is a finding.
#include "CpMsg.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  auto message = CreateCapiMessage(copy.get(), size);
  if (!message) return 0;
  // Touch what a handler reads.
  volatile size_t sink = message->Bytes().size() + CapiConfirmationInfo(*message);
  if (auto* ind = dynamic_cast<TConnectInd*>(message.get())) {
    sink = sink + size_t(ind->CallingPartyNumber->Digits.size()) + size_t(ind->CalledPartyNumber->Text.size()) +
           ind->AdditionalInfo->GetSize();
    uint8_t octets[4];
    ind->BC->Read(octets, sizeof octets);
  }
  (void)sink;
  return 0;
}
