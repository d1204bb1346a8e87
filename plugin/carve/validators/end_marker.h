// Types measured by the marker that ends their files: one forward scan, a row of parameters per type.
#pragma once

#include "carve/validator.h"

namespace kv::carve {

// Each hands its type's rule to one forward scan from offset 0; only CheckPrm uses the candidate,
// and a length running past the medium's limit is cut to the limit.
Measurement CheckArj(ByteReader& bytes, const Candidate& candidate);
Measurement CheckMp1(ByteReader& bytes, const Candidate& candidate);
Measurement CheckM1v(ByteReader& bytes, const Candidate& candidate);
// The second match ends the file, 16 bytes on from its first byte.
Measurement CheckFbx(ByteReader& bytes, const Candidate& candidate);
Measurement CheckEml(ByteReader& bytes, const Candidate& candidate);
Measurement CheckHlp(ByteReader& bytes, const Candidate& candidate);
Measurement CheckLwp(ByteReader& bytes, const Candidate& candidate);
Measurement CheckLso(ByteReader& bytes, const Candidate& candidate);
Measurement CheckAsx(ByteReader& bytes, const Candidate& candidate);
// The third "SFMB" ends the file, 1024 bytes on, within whole sectors covering 10,485,760 bytes.
Measurement CheckBkf(ByteReader& bytes, const Candidate& candidate);
// An end of track followed at once by "MTrk" is skipped.
Measurement CheckMidi(ByteReader& bytes, const Candidate& candidate);
Measurement CheckMbx(ByteReader& bytes, const Candidate& candidate);
Measurement CheckRa(ByteReader& bytes, const Candidate& candidate);
// Searches candidate.prmScanBytes, rounded up to whole sectors.
Measurement CheckPrm(ByteReader& bytes, const Candidate& candidate);
Measurement CheckEmf(ByteReader& bytes, const Candidate& candidate);
Measurement CheckFh11(ByteReader& bytes, const Candidate& candidate);
Measurement CheckFh9(ByteReader& bytes, const Candidate& candidate);
// Without "PRVWAGD2", a second marker is searched for from the start.
Measurement CheckFh8(ByteReader& bytes, const Candidate& candidate);
Measurement CheckEpx(ByteReader& bytes, const Candidate& candidate);
Measurement CheckXar(ByteReader& bytes, const Candidate& candidate);
Measurement CheckSwi(ByteReader& bytes, const Candidate& candidate);
Measurement CheckC0x(ByteReader& bytes, const Candidate& candidate);   // C01 to C07
Measurement CheckScx(ByteReader& bytes, const Candidate& candidate);
// The line-feed form ends 11 bytes on, the '%' form 81.
Measurement CheckLdf(ByteReader& bytes, const Candidate& candidate);

}  // namespace kv::carve
