// The plug-in's parameters: what a host sees of each, and every copy of the parameter table
// (the framework's parameter objects, the engine copy, the engine's own defaults) against it.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "dsp/compressor_engine.h"
#include "framework/iparam.h"
#include "params/engine_fields.h"
#include "params/parameter_table.h"
#include "plugin/orvel_comp.h"
#include "plugin/parameters.h"

namespace orvel {
namespace {

using iplug::IParam;

// Parameters hold an atomic value and cannot be copied; each call makes a fresh one.
std::unique_ptr<IParam> MakeParam(int index) {
    auto p = std::make_unique<IParam>();
    // The index goes into the narrow table, so it must be below kNumParams; the rows only the Pro
    // class has cannot be made here.
    InitParameter(kParameters[index], *p);
    return p;
}

// Written out by hand, apart from the table: a change to the table that changes what a host
// sees shows here.
TEST(Parameters, WhatTheHostSees) {
    // For a list, min and max are the first and last index into its texts and steps equals max:
    // Ratio runs 0 to 9 in 9 steps. A continuous parameter reports 0 steps.
    struct Row {
        int index;
        const char* name;
        bool list;
        double def, min, max;
        int steps, decimals;
        const char* label;
        double defaultNormalized;
    };
    // The last column is the default's place in the range. Linear: Threshold gives (-18 + 60) / 60
    // = 0.7. The two ms rows are logarithmic: Release ms gives log(200 / 20) / log(2000 / 20) =
    // 0.5, and Attack ms log(10 / 0.05) / log(200 / 0.05), which is log(200) / log(4000).
    const Row rows[] = {
        {kType, "Type", true, 0, 0, 1, 1, 0, "", 0},
        {kThreshold, "Threshold", false, -18, -60, 0, 0, 1, "dB", 0.7},
        {kRatio, "Ratio", true, 4, 0, 9, 9, 0, "", 4.0 / 9},
        {kAttack, "Attack", true, 5, 0, 9, 9, 0, "", 5.0 / 9},
        {kAttackModifier, "Attack Modifier", true, 0, 0, 2, 2, 0, "", 0},
        {kRelease, "Release", true, 4, 0, 7, 7, 0, "", 4.0 / 7},
        {kReleaseModifier, "Release Modifier", true, 0, 0, 2, 2, 0, "", 0},
        {kColor, "Color", false, 30, 0, 100, 0, 0, "%", 0.3},
        {kMix, "Mix", false, 100, 0, 100, 0, 0, "%", 1},
        {kSidechainHpf, "Sidechain HPF", false, 80, 0, 300, 0, 0, "Hz", 80.0 / 300},
        {kSidechainSource, "Sidechain Source", true, 0, 0, 1, 1, 0, "", 0},
        {kAutoGain, "Auto Gain", true, 1, 0, 1, 1, 0, "", 1},
        {kOutputLevel, "Output", false, 0, -12, 12, 0, 1, "dB", 0.5},
        {kStereoLink, "Stereo Link", false, 100, 0, 100, 0, 0, "%", 1},
        {kAutoRelease, "Auto Release (VCA only)", true, 0, 0, 1, 1, 0, "", 0},
        {kTimeMode, "Time Mode", true, 0, 0, 1, 1, 0, "", 0},
        {kAttackMs, "Attack ms (fallback)", false, 10, 0.05, 200, 0, 2, "ms", std::log(200) / std::log(4000)},
        {kReleaseMs, "Release ms (fallback)", false, 200, 20, 2000, 0, 2, "ms", 0.5},
        {kOversampling, "Oversampling (Color)", true, 0, 0, 1, 1, 0, "", 0},
        {kSidechainHpfSlope, "Sidechain HPF Slope", true, 1, 0, 3, 3, 0, "", 1.0 / 3},
        {kLearnTargetGr, "Learn Target GR", false, 3, 1, 12, 0, 1, "dB", 2.0 / 11},
        {kHarmonics, "Harmonics", true, 0, 0, 2, 2, 0, "", 0},
    };
    // A parameter added to the table without a row here stops the test, instead of going
    // unchecked.
    ASSERT_EQ(std::size(rows), static_cast<size_t>(kNumParams));
    for (const Row& r : rows) {
        // The owner has to be a named variable: p refers into it, and a temporary unique_ptr would
        // destroy the parameter at the end of the statement.
        const auto owner = MakeParam(r.index);
        const IParam& p = *owner;
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.Name(), r.name);
        EXPECT_EQ(p.Kind() == IParam::EKind::kList, r.list);
        EXPECT_EQ(p.Default(), r.def);
        // A fresh parameter already sits at its default, before anyone sets it.
        EXPECT_EQ(p.Value(), r.def);
        EXPECT_EQ(p.Min(), r.min);
        EXPECT_EQ(p.Max(), r.max);
        EXPECT_EQ(p.NSteps(), r.steps);
        EXPECT_EQ(p.Decimals(), r.decimals);
        EXPECT_EQ(p.Label(), r.label);
        // This value comes out of a division or logarithms, hence the tolerance; the other numbers
        // are compared exactly.
        EXPECT_NEAR(p.DefaultNormalized(), r.defaultNormalized, 1e-12);
        if (r.list) {
            EXPECT_EQ(p.NDisplayTexts(), r.max + 1);
        }
    }
    // A few texts by hand, since the rows above check only how many there are. Each temporary
    // parameter lives until its statement ends, so its text is still valid while compared.
    EXPECT_EQ(MakeParam(kRatio)->DisplayText(9), "inf:1");
    EXPECT_EQ(MakeParam(kAttack)->DisplayText(0), "Fast 1 (50us)");
    EXPECT_EQ(MakeParam(kSidechainSource)->DisplayText(1), "external (ch 3/4)");
    EXPECT_EQ(MakeParam(kHarmonics)->DisplayText(2), "odd (H3)");
}

// What formats that name ports rely on, and what the derived tables take for granted.
TEST(Parameters, TableRowsAreWellFormed) {
    for (const Edition edition : {Edition::kNarrow, Edition::kPro}) {
        // The sets start empty for each edition: the two tables share names and symbols, and only
        // a repeat within one table is an error.
        std::set<std::string> names, symbols, fields;
        const auto table = ParameterTable(edition);
        for (size_t i = 0; i < table.size(); ++i) {
            const ParameterDescription& p = table[i];
            SCOPED_TRACE(p.name);
            // Tables are indexed by id, as in kParameters[kRatio], so a row out of place would be
            // read as another parameter.
            EXPECT_EQ(p.id, static_cast<int>(i)) << "rows in id order";
            // The second member of insert's result is false when the set already holds the value.
            EXPECT_TRUE(names.insert(p.name).second) << "names are unique";
            EXPECT_TRUE(fields.insert(p.engineField).second) << "one parameter per engine field";
            const std::string symbol = p.symbol;
            EXPECT_TRUE(symbols.insert(symbol).second) << "symbols are unique";
            ASSERT_FALSE(symbol.empty());
            // The first character has a stricter rule than the rest: 2nd_gain fails here, though
            // the loop below accepts each of its characters.
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(symbol[0])));
            for (char c : symbol)
                EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || std::isdigit(c) || c == '_') << c;
            // Strictly less, because normalizing divides by the width of the range, or by the
            // logarithm of max / min.
            EXPECT_LT(p.minValue, p.maxValue);
            EXPECT_GE(p.defaultValue, p.minValue);
            EXPECT_LE(p.defaultValue, p.maxValue);
            EXPECT_GT(p.step, 0);
            if (p.kind == ParameterDescription::Kind::kList) {
                // The maximum is the last index, so a list up to 9 needs ten texts.
                EXPECT_EQ(p.maxValue + 1, static_cast<double>(p.texts.size()));
                // A list's default is an index into its texts, so it has to be whole.
                EXPECT_EQ(p.defaultValue, std::trunc(p.defaultValue));
            } else {
                EXPECT_TRUE(p.texts.empty());
            }
            if (p.shape == ParameterDescription::Shape::kExponential) {
                // The logarithm of value / min needs a minimum above zero; this is why Attack ms
                // starts at 0.05 and not at 0.
                EXPECT_GT(p.minValue, 0) << "a logarithmic range";
            }
        }
    }
}

// The Pro table is the narrow one with Type over every model, then the rows it appends.
TEST(Parameters, ProTableExtendsTheNarrowOne) {
    ASSERT_EQ(kNumProParams, 46);
    // Row 0, Type, is skipped because its texts differ between the tables, two against six; it is
    // checked after the loop.
    for (int i = 1; i < kNumParams; ++i) {
        EXPECT_STREQ(kProParameters[i].name, kParameters[i].name);
        EXPECT_STREQ(kProParameters[i].symbol, kParameters[i].symbol);
        EXPECT_EQ(kProParameters[i].defaultValue, kParameters[i].defaultValue);
        EXPECT_EQ(kProParameters[i].texts.size(), kParameters[i].texts.size());
    }
    EXPECT_STREQ(kProParameters[kType].symbol, "type");
    // An ASSERT, since the next check reads texts[5] and needs all six to be there.
    ASSERT_EQ(kProParameters[kType].texts.size(), 6u);
    EXPECT_STREQ(kProParameters[kType].texts[5], "Stress");
    // Appended ids are stable: a project stores them, LV2 hosts address the symbols.
    EXPECT_EQ(kTypeOption, 22);
    // Together with the one above, these ids are spread over the appended rows: a row inserted
    // before kSoftClip would make it 31 and fail here.
    EXPECT_EQ(kSoftClip, 30);
    EXPECT_EQ(kSideMix, 42);
    EXPECT_STREQ(kProParameters[kAnalogUnit].symbol, "analog_unit");
    EXPECT_EQ(kProParameters[kAnalogUnit].kind, ParameterDescription::Kind::kInteger);
    EXPECT_EQ(kDeltaListen, kKeyListen + 1);
    EXPECT_STREQ(kProParameters[kKeyListen].symbol, "key_listen");
    EXPECT_STREQ(kProParameters[kDeltaListen].symbol, "delta_listen");
}

// Compares what InitParameter makes with the row it was given, including the shape, the step and
// every text, which the handwritten rows leave out.
TEST(Parameters, FrameworkParametersFollowTheTable) {
    for (const ParameterDescription& d : kParameters) {
        SCOPED_TRACE(d.name);
        const auto p = MakeParam(d.id);
        EXPECT_EQ(p->Name(), d.name);
        EXPECT_EQ(p->Kind() == IParam::EKind::kList, d.kind == ParameterDescription::Kind::kList);
        EXPECT_EQ(p->Shape() == IParam::EShape::kExponential, d.shape == ParameterDescription::Shape::kExponential);
        EXPECT_EQ(p->Min(), d.minValue);
        EXPECT_EQ(p->Max(), d.maxValue);
        EXPECT_EQ(p->Default(), d.defaultValue);
        EXPECT_EQ(p->Step(), d.step);
        EXPECT_EQ(p->Label(), d.unit);
        // The loop below indexes the row's texts by the parameter's count, so a mismatch has to
        // end the test before it reads past the end.
        ASSERT_EQ(p->NDisplayTexts(), static_cast<int>(d.texts.size()));
        for (int i = 0; i < p->NDisplayTexts(); ++i) EXPECT_EQ(p->DisplayText(i), d.texts[i]);
    }
}

// The engine's own initial values are what a fresh instance holds before any copy.
TEST(Parameters, EngineDefaultsAreTheTableDefaults) {
    // Neither Reset nor a parameter copy has run, so the fields still hold what construction gave
    // them. Going through the Pro table also covers the fields that the narrow class has no
    // parameter for.
    const CompressorEngine engine;
    for (const ParameterDescription& d : kProParameters)
        EXPECT_EQ(engine.*kEngineFields[d.id], d.defaultValue) << d.name;
}

// Each parameter reaches its own field and no other field moves.
TEST(Parameters, EngineCopyFeedsEachParametersField) {
    for (const Edition edition : {Edition::kNarrow, Edition::kPro}) {
        auto plugin = std::make_unique<OrvelComp>(edition);
        const auto table = plugin->Parameters();
        const int n = static_cast<int>(table.size());
        // Ids from the table are passed to GetParam below, so the counts must agree first.
        ASSERT_EQ(plugin->NParams(), n);
        // The narrow Type offers two models, the Pro one all six.
        EXPECT_EQ(plugin->Engine().twoTypeMode, edition == Edition::kNarrow);
        for (const ParameterDescription& d : table) {
            SCOPED_TRACE(d.name);
            iplug::IParam& p = *plugin->GetParam(d.id);
            // Sized for the larger table; the narrow edition fills only the first n entries, 22 of
            // 46.
            double* fields[kNumProParams];
            double held[kNumProParams];
            // Each field's address and value are taken before the change, so that after the copy a
            // field written by mistake shows as a difference from held.
            for (int i = 0; i < n; ++i) {
                fields[i] = &(plugin->Engine().*kEngineFields[i]);
                held[i] = *fields[i];
            }
            const double old = p.Value();
            // Jumps to the other side of the middle so that the value is sure to move: Threshold
            // at 0.7 goes to 0.2, which is -48 dB.
            p.SetNormalized(p.GetNormalized() > 0.5 ? 0.2 : 0.8);
            // If the value had not moved, the check below would pass even when the copy did
            // nothing.
            ASSERT_NE(p.Value(), old);
            plugin->CopyParametersToEngine();
            for (int i = 0; i < n; ++i) {
                // The field of an integer parameter gets the nearest whole number, whatever
                // fraction the parameter holds; the other kinds arrive exactly as they are.
                if (i == d.id)
                    EXPECT_EQ(*fields[i],
                              d.kind == ParameterDescription::Kind::kInteger ? std::round(p.Value()) : p.Value());
                else
                    EXPECT_EQ(*fields[i], held[i]) << "moved: " << table[i].name;
            }
            // Put back and copied again, so the next parameter is tried with the others where they
            // started, not on top of earlier changes.
            p.Set(old);
            plugin->CopyParametersToEngine();
        }
    }
}

}  // namespace
}  // namespace orvel
