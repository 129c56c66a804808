#pragma once
// The slots of SpartController's uniform table (shader_uniform_grid), named by the uniform each
// holds: slot numbers are fixed, and every reader of the table uses them as constants. A slot is
// a C++ index into the table, not a script value.

namespace kfl::enums::SpartUniform {

inline constexpr int u_batchInd = 0;
inline constexpr int u_partNum = 1;
inline constexpr int u_EmStartMat = 2;
inline constexpr int u_EmEndMat = 3;
inline constexpr int u_EmLifeSpan = 4;
inline constexpr int u_EmShapeDistrBurst = 5;
inline constexpr int u_EmID = 6;
inline constexpr int u_EmPtsPerStep = 7;
inline constexpr int u_EmTimeAlive = 8;
inline constexpr int u_EmSector = 9;
inline constexpr int u_EmMeshOffset = 10;  // looked up; nothing sets it
inline constexpr int u_PtSprOrig = 11;
inline constexpr int u_PtSprSettings = 12;
inline constexpr int u_PtLife = 13;
inline constexpr int u_PtSize = 14;
inline constexpr int u_PtSizeClamp = 15;
inline constexpr int u_PtAngle = 16;
inline constexpr int u_PtAngleRel = 17;
inline constexpr int u_PtSpd = 18;
inline constexpr int u_PtDir = 19;
inline constexpr int u_PtDirRadial = 20;
inline constexpr int u_PtGravVec = 21;
inline constexpr int u_PtCol = 22;
inline constexpr int u_PtColType = 23;
inline constexpr int u_parPtLife = 24;
inline constexpr int u_parPtSpd = 25;
inline constexpr int u_parPtDir = 26;
inline constexpr int u_parPtGravVec = 27;
inline constexpr int u_parPtDirRadial = 28;
inline constexpr int u_parPtSpawnNum = 29;
inline constexpr int u_PtMeshRotAxis = 30;
inline constexpr int u_PtMeshAmbientCol = 31;
inline constexpr int u_PtMeshLightCol = 32;
inline constexpr int u_PtMeshLightDir = 33;
inline constexpr int u_step = 34;
inline constexpr int u_PtAlphaTestRef = 35;
inline constexpr int count = 36;

}  // namespace kfl::enums::SpartUniform
