/*
 * Test helpers for board code: they set up positions from FEN, list legal moves, count perft
 * nodes, format and sort moves, and audit positions. CheckDerivedFields rebuilds each derived
 * field of a position (piece lists, counts, list chain, material, piece-square sums, bitboards,
 * pawn bytes, keys, checkers) from its mailbox cells. It returns a short name for the first field
 * that disagrees, or "" when all agree. ComparePositions does the same field by field between two
 * positions. SetUp calls InitTables first, so the board tables exist before any FEN is read.
 */
#include "tests/board/board_test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "uci/uci.h"

namespace boardtest {

void InitTables() {
    // The static flag makes InitBoardTables run at most once per process; every later call does
    // nothing.
    static bool done = false;
    if (!done) {
        InitBoardTables();
        done = true;
    }
}

bool SetUp(cPosition* pos, const char* fen) {
    InitTables();
    // Any value other than NO_MOVE would do. If the FEN is rejected, this value stays and SetUp
    // returns false.
    pos->lastMove = 0xDEADu;  // the reader writes NO_MOVE on success only
    cUci().SetFen(pos, fen);
    return pos->lastMove == NO_MOVE;
}

std::vector<cMove> LegalMoves(cPosition* pos) {
    cMoveEntry list[MAX_MOVES];
    std::vector<cMove> moves;
    // Moves generated while in check are taken as legal without IsLegal; otherwise each generated
    // move must pass IsLegal. Perft below follows the same rule.
    if (pos->checkers) {
        cMoveEntry* end = cMoveGen::GenerateEvasions(pos, list);
        for (cMoveEntry* e = list; e < end; ++e) moves.push_back(e->move);
    } else {
        cMoveEntry* end = cMoveGen::GenerateMoves(pos, list);
        for (cMoveEntry* e = list; e < end; ++e)
            if (cMoveMaker::IsLegal(pos, e->move)) moves.push_back(e->move);
    }
    return moves;
}

uint64_t Perft(cPosition* pos, int depth) {
    if (depth == 0) return 1;
    cMoveEntry list[MAX_MOVES];
    cMoveEntry* end;
    const bool inCheck = pos->checkers != 0;
    end = inCheck ? cMoveGen::GenerateEvasions(pos, list) : cMoveGen::GenerateMoves(pos, list);
    uint64_t nodes = 0;
    for (cMoveEntry* e = list; e < end; ++e) {
        if (!inCheck && !cMoveMaker::IsLegal(pos, e->move)) continue;
        // At the last ply a legal move is counted without being made, so leaves cost no
        // MakeMove/UnmakeMove pair.
        if (depth == 1) {
            ++nodes;
            continue;
        }
        cUndo undo;
        cMoveMaker::MakeMove(pos, e->move, &undo);
        nodes += Perft(pos, depth - 1);
        cMoveMaker::UnmakeMove(pos, e->move, &undo);
    }
    return nodes;
}

std::string MoveText(cMove move) {
    char buf[16];
    return cUci().MoveToText(move, buf);
}

// Sorting lets a generator's output be compared with an expected list whatever order the moves
// were generated in.
std::vector<cMove> Sorted(const cMoveEntry* begin, const cMoveEntry* end) {
    std::vector<cMove> v;
    for (const cMoveEntry* e = begin; e < end; ++e) v.push_back(e->move);
    std::sort(v.begin(), v.end());
    return v;
}

namespace {

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Walks the list of one piece code from its header node. Indexes below 120 are squares; the first
// index of 120 or more ends the walk. Each node's prev must name the node before it. A repeated
// square, or more than 64 steps, stops the walk with a cycle error that overwrites any earlier
// message.
std::set<uint32_t> ListSquares(const cPosition* pos, uint32_t code, std::string* error) {
    std::set<uint32_t> squares;
    uint32_t prev = LIST_HEADER + code;
    int guard = 0;
    for (uint32_t s = pos->node[prev].next; s < 120; s = pos->node[s].next) {
        if (pos->node[s].prev != prev) *error = "broken prev link at square " + std::to_string(s);
        if (!squares.insert(s).second || ++guard > 64) {
            *error = "cycle in list of code " + std::to_string(code);
            break;
        }
        prev = s;
    }
    return squares;
}

}  // namespace

std::string CheckDerivedFields(const cPosition* pos) {
    // The board is the mailbox seen from cell 64. Cell i is off the board exactly when (i - 64) &
    // 0x88 is nonzero. For example, i = 72 gives 8, which is off the board, and i = 64 gives 0,
    // which is a1.
    if (pos->board != &pos->mailbox[64]) return "board pointer";
    for (int i = 0; i < 256; ++i) {
        const bool off = ((i - 64) & 0x88) != 0;
        if (off != (pos->mailbox[i] == OFF_BOARD)) return "guard cell " + std::to_string(i);
    }
    // Lists: every piece on its code's list, nothing else.
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t k = PAWN; k <= KING; ++k) {
            const uint32_t code = PieceCode(c, k);
            std::string error;
            std::set<uint32_t> listed = ListSquares(pos, code, &error);
            if (!error.empty()) return error;
            std::set<uint32_t> cells;
            // A square counts when OnBoard accepts it and the board holds this code there. The
            // listed set must equal this set exactly, so a missing piece, an extra piece or a
            // stale square all fail.
            for (uint32_t s = 0; s < 120; ++s)
                if (OnBoard(static_cast<int32_t>(s)) && pos->board[s] == code) cells.insert(s);
            if (listed != cells) return "piece list of code " + std::to_string(code);
            if (k != KING && pos->count[c][k] != cells.size())
                return "count of code " + std::to_string(code);
        }
        // Chain: king header reaches LIST_END through all headers in order.
        uint32_t expectHeader = LIST_HEADER + PieceCode(c, KING);
        uint32_t s = expectHeader;
        int steps = 0;
        while (s != LIST_END && ++steps < 200) {
            s = pos->node[s].next;
            if (s >= 120 && s != LIST_END) {
                --expectHeader;
                if (s != expectHeader) return "chain order of colour " + std::to_string(c);
            }
        }
        if (s != LIST_END || expectHeader != LIST_HEADER + PieceCode(c, PAWN))
            return "chain end of colour " + std::to_string(c);
        if (pos->material[c] != SumMaterial(pos, c)) return "material of colour " + std::to_string(c);
        if (pos->pst[c] != SumPieceSquare(pos, c)) return "pst of colour " + std::to_string(c);
    }
    // Occupied bits: one for each piece on the board, none elsewhere.
    uint64_t occupied = 0;
    uint64_t pieceBits[16] = {};
    for (uint32_t s = 0; s < 120; ++s) {
        if (!OnBoard(static_cast<int32_t>(s)) || pos->board[s] == EMPTY) continue;
        occupied |= uint64_t{1} << Square64(s);
        pieceBits[pos->board[s]] |= uint64_t{1} << Square64(s);
    }
    if (pos->occupied != occupied) return "occupied bits";
    for (uint32_t code = 0; code < 16; ++code)
        if (pos->pieceBits[code] != pieceBits[code]) return "piece bits of code " + std::to_string(code);
    // Pawn bytes, guards included.
    for (int i = 0; i < 32; ++i) {
        uint8_t expect = 0;
        const int colour = i < 16 ? 0 : 1;
        const int file = i - (colour ? 20 : 4);
        if (file >= 0 && file < 8)
            for (int r = 0; r < 8; ++r)
                if (pos->board[r * 16 + file] == PieceCode(colour, PAWN)) expect |= static_cast<uint8_t>(1 << r);
        if (pos->pawnFileBuf[i] != expect) return "pawn byte " + std::to_string(i);
    }
    if (pos->pawnFiles[0] != &pos->pawnFileBuf[4] || pos->pawnFiles[1] != &pos->pawnFileBuf[20])
        return "pawn file pointers";
    const uint64_t key = cZobrist::ComputePositionKey(pos);
    if (pos->key != key) return "key " + Hex(pos->key) + " recount " + Hex(key);
    if (pos->pawnKey != cZobrist::ComputePawnKey(pos)) return "pawn key";
    if (pos->side > 1 || pos->xside != (pos->side ^ 1)) return "side";
    // Checkers: a full scan of the enemy pieces.
    std::set<uint32_t> attackers;
    const uint32_t k = cBoard::KingSquare(pos, pos->side);
    for (uint32_t s = 0; s < 120; ++s) {
        if (!OnBoard(static_cast<int32_t>(s)) || ColourOf(pos->board[s]) != pos->xside) continue;
        // The attack entry for the offset from the king gives the piece types that can attack
        // along it and the step. Sliders walk that step over empty cells; other pieces take one
        // step. The piece checks only if the walk ends on the king.
        const cAttackEntry& e = AttackEntry(static_cast<int32_t>(s) - static_cast<int32_t>(k));
        const uint8_t code = pos->board[s];
        if (!(e.mask & TYPE_MASK[code])) continue;
        int32_t t = static_cast<int32_t>(s) + e.step;
        if (SLIDER[code])
            while (t != static_cast<int32_t>(k) && pos->board[t] == EMPTY) t += e.step;
        if (t == static_cast<int32_t>(k)) attackers.insert(s);
    }
    // At most two checkers are stored, so with three attackers the expected count is 2. Each
    // stored checker square must be one of the attackers found.
    const uint32_t expectCheckers = attackers.size() > 2 ? 2 : static_cast<uint32_t>(attackers.size());
    if (pos->checkers != expectCheckers)
        return "checkers " + std::to_string(pos->checkers) + " recount " + std::to_string(attackers.size());
    for (uint32_t i = 0; i < pos->checkers; ++i)
        if (!attackers.count(pos->checkerSq[i])) return "checker square";
    if (cBoard::IsInCheck(pos) != (pos->checkers != 0)) return "IsInCheck";
    return "";
}

std::string ComparePositions(const cPosition* a, const cPosition* b) {
    // The whole mailbox is compared, guard cells included. Positions that differ only in off-board
    // cells therefore fail here.
    if (std::memcmp(a->mailbox, b->mailbox, sizeof a->mailbox) != 0) return "cells";
    for (uint32_t code = 1; code < 15; ++code) {
        if (code == 7 || code == 8) continue;  // no such pieces
        std::string ea, eb;
        if (ListSquares(a, code, &ea) != ListSquares(b, code, &eb)) return "list " + std::to_string(code);
    }
    if (std::memcmp(a->count, b->count, sizeof a->count) != 0) return "count";
    if (a->occupied != b->occupied) return "occupied";
    if (std::memcmp(a->pieceBits, b->pieceBits, sizeof a->pieceBits) != 0) return "piece bits";
    if (a->material[0] != b->material[0] || a->material[1] != b->material[1]) return "material";
    if (a->pst[0] != b->pst[0] || a->pst[1] != b->pst[1]) return "pst";
    if (a->key != b->key) return "key";
    if (a->pawnKey != b->pawnKey) return "pawnKey";
    if (std::memcmp(a->pawnFileBuf, b->pawnFileBuf, sizeof a->pawnFileBuf) != 0) return "pawn bytes";
    if (a->epSquare != b->epSquare) return "epSquare";
    if (a->castleLost != b->castleLost) return "castleLost";
    if (a->fifty != b->fifty) return "fifty";
    if (a->plyIndex != b->plyIndex) return "plyIndex";
    if (a->side != b->side || a->xside != b->xside) return "side";
    if (a->checkers != b->checkers) return "checkers";
    for (uint32_t i = 0; i < a->checkers; ++i)
        if (a->checkerSq[i] != b->checkerSq[i]) return "checkerSq";
    if (a->lastMove != b->lastMove) return "lastMove";
    return "";
}

}  // namespace boardtest
